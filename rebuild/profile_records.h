// What the full-text steps of the rebuild share about PROFILES: the fields they read and
// write, the marked (archived) documents whose text words only the archive copies still
// hold, a walk of a table in file order that stops at the slots the file had when it
// began, and the rewrite of a profile that another session may change meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ql::rebuild {

inline constexpr int kFieldDocument = 1;
inline constexpr int kFieldDocumentType = 5;
inline constexpr int kFieldLocation = 7;
inline constexpr int kFieldFileName = 8;
inline constexpr int kFieldRevised = 28;
inline constexpr int kFieldStatus = 31;
inline constexpr int kFieldQueued = 34;
inline constexpr int kFieldListPosition = 36;
inline constexpr int kFieldListLength = 37;
inline constexpr std::uint32_t kLastDocumentNumber = 99999999;

using Record = std::vector<std::uint8_t>;

bool IsValidDocument(std::uint32_t document);
// The status letter is the first letter of string 3661 (archived).
bool IsMarked(std::span<const std::uint8_t> profile);
// Today as a packed date (year << 16 | month << 8 | day).
std::uint32_t Today();

// Reads the records of a table in file order (next physical), from the record after `from`,
// up to the slot count the file had when the walk began: records added meanwhile at the end
// are not met. Each call: 0 with the next record and its number, else the failure (-103 past
// the end, or the read's status with the engine code in the error number).
class FileOrderWalk {
 public:
  FileOrderWalk(int table, std::uint32_t from);
  int Next(Record& record);
  std::uint32_t current() const { return current_; }
  std::uint32_t slots() const { return slots_; }

 private:
  int table_;
  std::uint32_t current_;
  std::uint32_t slots_;
};

// Rewrites record `number` of PROFILES through the table operations: `change` makes the new
// record from the stored one; while the answer is -110 (changed meanwhile) the record is
// read again and changed anew, up to 6 tries. An unchanged record is not written. 0, or the
// failing status (nothing shown). `stored` is the record read first and holds the record
// written on success.
int RewriteProfile(std::uint32_t number, Record& stored, const std::function<void(Record&)>& change);

// "%10u" of a count into a label of the progress dialog.
void ShowCount(int label, std::uint32_t count);

}  // namespace ql::rebuild
