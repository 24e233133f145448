// The running word list of the document being indexed: the set of WORDS record numbers that
// will be stored in pwl.kdt. While a program runs as id 17 and a list is tracked, every
// successful post of a word adds the word's record to the list, or removes it for a
// removal (TrackIndexedDocument), so the stored list follows the postings exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "fulltext/document_set.h"

namespace ql::fulltext {

class RunningWordList {
 public:
  RunningWordList();
  // Starts from a copy of `initial` (a null or empty set: the empty list).
  explicit RunningWordList(SetBytes initial);

  void Track(std::uint32_t recordNumber, bool removal);
  // The list's set (its exact size); empty after a failure.
  SetBytes set() const;
  std::uint32_t members() const { return SetElementCount(set()); }
  // True when a change could not be made (message 796 was reported, the list dropped).
  bool failed() const { return failed_; }

 private:
  // The set and the block the next change is written into, each of the set limit's size.
  std::vector<std::uint8_t> set_;
  std::vector<std::uint8_t> work_;
  bool failed_ = false;
};

// Follows the list while it lives; the previous one (or none) is followed again after.
class TrackedWordList {
 public:
  explicit TrackedWordList(RunningWordList& list);
  ~TrackedWordList();
  TrackedWordList(const TrackedWordList&) = delete;
  TrackedWordList& operator=(const TrackedWordList&) = delete;

 private:
  RunningWordList* previous_;
};

// TrackIndexedDocument: keeps the followed list in step with a post that succeeded (under
// program 17; nothing happens otherwise). recordNumber 0 changes nothing.
void TrackIndexedDocument(std::uint32_t recordNumber, bool removal);

}  // namespace ql::fulltext
