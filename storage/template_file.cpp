/*
 * Backs the TemplateFile interface with C stdio: the factory opens a stream in binary mode, and
 * the object made from it owns that stream until Close or destruction.
 */
#include "storage/template_file.h"

#include <cstdio>
#include <string>

namespace ql::storage {
namespace {

class HostTemplateFile final : public TemplateFile {
 public:
  explicit HostTemplateFile(std::FILE* file) : file_(file) {}
  ~HostTemplateFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    return file_ != nullptr ? std::fread(buffer, 1, size, file_) : 0;
  }
  bool Write(std::string_view text) override {
    return file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  bool Close() override {
    if (file_ == nullptr) return false;
    // fclose writes out what is still buffered, so a failed write may show only here. The stream
    // is gone even then, hence the cleared pointer.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<TemplateFile> OpenHostTemplateFile(std::string_view path, TemplateFileMode mode) {
  const std::string name(path);
  std::FILE* file = std::fopen(name.c_str(), mode == TemplateFileMode::kRead ? "rb" : "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<HostTemplateFile>(file);
}

}  // namespace ql::storage
