// The byte stream of a document reader with its stack of nested regions: embedded text (a
// summary, a footnote, a header) is read in place as a region of the file, or from memory,
// and reading goes on where the region says when it ends.
//
// Level 0 is the file from the reader's start to its end. Up to seven regions nest above it.
// A region has its length, bytes to skip after it and a return position (0 = none). A region
// with skip bytes or without a return position lies inside the enclosing level and ends
// within it; one with a return position and nothing to skip lies elsewhere (it is bounded by
// the file). Every read and skip stays inside the current level: a skip past its end stops
// at the end. When a region ends the stream seeks to its return position, skips its skip
// bytes, hands the reader a blank (a word break) or, for a pure return region, the byte 128,
// and keeps the token that was saved when the region was entered, for the reader to take.
//
// Regions may name the same bytes again (a packet that includes itself), so the stream reads
// at most 16 times the file's size plus 64 KiB in all; then it ends, as at the end of a file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fulltext/document_file.h"
#include "fulltext/indexing_services.h"

namespace ql::fulltext {

class RegionStream {
 public:
  static constexpr int kMaxRegions = 7;
  static constexpr std::size_t kSavedTokenLength = 20;

  RegionStream(ByteFile& file, IndexingServices& services, std::uint64_t start = 0);
  RegionStream(const RegionStream&) = delete;
  RegionStream& operator=(const RegionStream&) = delete;

  // ReadSubStreamByte: the next byte of the current level; -1 at the end of the file (level
  // 0) or when the file cannot be read.
  int ReadByte();
  // ReadWordLE: two bytes, low first; -1 when the level ends first.
  int ReadWordLE();
  // SkipBytes: moves n bytes on inside the current level; a negative n does nothing.
  void SkipBytes(long long n);

  // PushSubStream: enters a region of `length` bytes at the current position. The token is
  // saved (at most 20 characters) and cleared. With seven regions open the region is skipped
  // instead (length + skipAfter bytes) and message 625 reported.
  void PushRegion(std::uint32_t length, std::uint32_t skipAfter, std::uint64_t returnPosition,
                  std::string& token);
  // Enters a region of bytes held in memory; reading goes on at returnPosition after it.
  void PushMemoryRegion(std::vector<std::uint8_t> bytes, std::uint64_t returnPosition,
                        std::string& token);

  // The sub-stream-ended flag: the token saved by the region that ended last, once.
  std::optional<std::string> TakeEndedRegion();
  // Gives a taken token back, for the next TakeEndedRegion.
  void PushEndedToken(std::string token) { endedToken_ = std::move(token); }

  int Depth() const { return depth_; }
  std::uint64_t Position() const { return position_; }
  // Moves the file position (level 0 reads from there); false beyond the file.
  bool Seek(std::uint64_t position);
  std::uint64_t FileSize() const { return file_.Size(); }
  ByteFile& file() { return file_; }
  IndexingServices& services() { return services_; }

 private:
  struct Level {
    std::uint64_t end = 0;  // file levels: the offset where the level ends
    std::uint32_t skipAfter = 0;
    std::uint64_t returnPosition = 0;
    std::string savedToken;
    bool inMemory = false;
    std::vector<std::uint8_t> memory;
    std::size_t memoryPosition = 0;
  };
  int ReadFileByte();
  int LeaveLevel();
  std::string SaveToken(std::string& token);

  ByteFile& file_;
  IndexingServices& services_;
  std::array<Level, kMaxRegions + 1> levels_;
  int depth_ = 0;
  std::uint64_t position_ = 0;
  std::optional<std::string> endedToken_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
  bool readFailed_ = false;
  std::uint64_t readBudget_ = 0;
};

}  // namespace ql::fulltext
