// The files a template expansion reads and writes (include files and side files), behind a
// small interface so that the services decide how a DOS path reaches the disk.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace ql::storage {

class TemplateFile {
 public:
  TemplateFile() = default;
  TemplateFile(const TemplateFile&) = delete;
  TemplateFile& operator=(const TemplateFile&) = delete;
  virtual ~TemplateFile() = default;

  // Bytes read into buffer (0 at the end or on failure).
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  virtual bool Write(std::string_view text) = 0;
  virtual bool Close() = 0;
};

enum class TemplateFileMode { kRead, kCreate };

// A file of the host, named as it stands; null when it cannot be opened.
std::unique_ptr<TemplateFile> OpenHostTemplateFile(std::string_view path, TemplateFileMode mode);

}  // namespace ql::storage
