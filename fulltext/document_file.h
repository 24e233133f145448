// Read-only access to a document that an indexer reads. Readers take bytes by offset, so no
// reader can write into the file it indexes, and every read is bounded by the file's size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ql::fulltext {

class ByteFile {
 public:
  virtual ~ByteFile() = default;
  // Reads up to n bytes at offset into buffer; answers the bytes read (0 at or past the end)
  // or -1 when the read fails.
  virtual long ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) = 0;
  virtual std::uint64_t Size() const = 0;
};

// A document file opened read-only (deny none) through the DOS file layer.
class DocumentFile final : public ByteFile {
 public:
  DocumentFile() = default;
  ~DocumentFile() override;
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  // false with the DOS run-time error in ql::dosfs::LastError() when it cannot be opened.
  bool Open(std::string_view dosPath);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }

  long ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) override;
  std::uint64_t Size() const override { return size_; }

 private:
  int handle_ = -1;
  std::uint64_t size_ = 0;
};

// Bytes held in memory, read like a file.
class MemoryFile final : public ByteFile {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  long ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) override;
  std::uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace ql::fulltext
