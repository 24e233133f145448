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

// Reads another file up to a total number of bytes; after that every read answers 0, as at
// the end of the file. Walks over structures of outside files (chains, indexes, packets that
// may overlap or repeat) stay bounded so.
class BudgetedFile final : public ByteFile {
 public:
  BudgetedFile(ByteFile& file, std::uint64_t budget) : file_(file), left_(budget) {}
  long ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) override;
  std::uint64_t Size() const override { return file_.Size(); }
  bool exhausted() const { return left_ == 0; }

 private:
  ByteFile& file_;
  std::uint64_t left_;
};

// What a reader may read of a file of `size` bytes: 16 times its size and 64 KiB more.
constexpr std::uint64_t ReadBudgetFor(std::uint64_t size) { return 16 * size + 65536; }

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
