// The run codec of document-number sets: a bounded reader of the coded runs of one input set
// and a writer that merges runs into canonical coded data. Internal to the set operations;
// the state lives in the objects, so operations do not share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fulltext/document_set.h"

namespace ql::fulltext {

// Reads the runs of one set, one literal byte or one whole fill at a time.
class SetRunReader {
 public:
  // Binds a set; false when the block cannot hold the header or the claimed coded data.
  // An empty set (null or element count 0) binds as a set without runs.
  bool Bind(SetBytes set);
  // Binds a set to read on from the run whose control byte is at `position` of the coded
  // data (a run boundary the caller found).
  bool BindAt(SetBytes set, std::uint32_t position);
  // Makes a current run available in value() / left(); false at the end of the coded data or
  // when the data is malformed (failed() tells which).
  bool Next();
  std::uint8_t value() const { return value_; }
  std::uint64_t left() const { return left_; }
  // Uses up k bytes of the current run (k <= left()).
  void Take(std::uint64_t k) { left_ -= k; }
  bool failed() const { return failed_; }

 private:
  const std::uint8_t* coded_ = nullptr;
  std::uint32_t length_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t literalLeft_ = 0;
  std::uint8_t value_ = 0;
  std::uint64_t left_ = 0;
  bool failed_ = false;
};

// Writes runs into an output block, merging them into the pending run, and finishes the
// block with its header.
class SetRunWriter {
 public:
  explicit SetRunWriter(SetBuffer out);
  // Takes up an output whose first `position` coded bytes (runs of `bitmapBytes` bitmap
  // bytes holding `members` members) are already in place, nothing pending after them;
  // `lastLiteral` is the control offset of their last run when that is a literal run.
  void Resume(std::size_t position, std::uint64_t members, std::uint64_t bitmapBytes,
              std::optional<std::size_t> lastLiteral);
  // Appends k bitmap bytes of value v; false when the output would pass the set limit (the
  // header then holds the members and coded bytes written so far).
  bool Write(std::uint8_t v, std::uint64_t k);
  // Writes the pending run (a pending zero fill is dropped, trailing zero bytes of the last
  // literal run are trimmed) and the header; 0 or -1.
  int Finish();
  bool failed() const { return failed_; }

 private:
  enum class Pending { kNone, kFill, kLiteral };
  void Start(std::uint8_t v, std::uint64_t k);
  bool AppendLiteral(std::uint8_t v);
  bool EmitFill(std::uint8_t v, std::uint64_t length);
  void EmitLiteral();
  bool Fail();

  std::uint8_t* coded_ = nullptr;
  std::size_t capacity_ = 0;  // bytes of coded data allowed
  std::size_t position_ = 0;  // coded bytes written (a pending literal's control not counted)
  std::uint64_t members_ = 0;
  std::uint64_t bitmapBytes_ = 0;
  Pending pending_ = Pending::kNone;
  std::uint8_t fillValue_ = 0;
  std::uint64_t fillLength_ = 0;
  std::size_t literalLength_ = 0;  // bytes of the pending literal, at coded_[position_ + 1]
  // The last literal run written, while nothing has been written after it.
  bool lastIsLiteral_ = false;
  std::size_t lastLiteralControl_ = 0;
  bool failed_ = false;
  SetBuffer out_;
};

}  // namespace ql::fulltext
