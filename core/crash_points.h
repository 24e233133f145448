// Crash points: named places in the write paths of the record engine (add, change, delete)
// and of the posting update where a test child ends itself on request, so that a crash test
// tries every point exactly and repeatably instead of killing at a random moment.
//
// QL_CRASH_AT=NAME ends the process with _exit(kCrashExitCode) the first time it passes the
// point NAME, QL_CRASH_AT=NAME:N the N-th time: nothing is flushed, unlocked or closed, as
// when the machine stops. Unset, a point costs a comparison.
#pragma once

#include <array>
#include <string_view>

namespace ql::core {

inline constexpr int kCrashExitCode = 86;

namespace crash_point {
// An add: the indexes are marked as changing, the slot is taken in the data-file header, one
// key is in (passed once per index), the record is in its slot.
inline constexpr std::string_view kAddMarked = "add.marked";
inline constexpr std::string_view kAddSlotTaken = "add.slot-taken";
inline constexpr std::string_view kAddKeyInserted = "add.key-inserted";
inline constexpr std::string_view kAddRecordWritten = "add.record-written";
// A change of a record whose keys change: marked, one key moved (once per changed index),
// the record rewritten.
inline constexpr std::string_view kChangeMarked = "change.marked";
inline constexpr std::string_view kChangeKeyMoved = "change.key-moved";
inline constexpr std::string_view kChangeRecordWritten = "change.record-written";
// A delete: marked, one key out (once per index), the slot freed in the file and header.
inline constexpr std::string_view kDeleteMarked = "delete.marked";
inline constexpr std::string_view kDeleteKeyRemoved = "delete.key-removed";
inline constexpr std::string_view kDeleteSlotFreed = "delete.slot-freed";
// A posting update: the WORDS record is locked; a new slot is written at the end of ps.kdt
// but the record does not point at it yet.
inline constexpr std::string_view kPostingRecordLocked = "posting.record-locked";
inline constexpr std::string_view kPostingSlotAppended = "posting.slot-appended";

inline constexpr std::array kAll = {
    kAddMarked,     kAddSlotTaken,     kAddKeyInserted,      kAddRecordWritten,
    kChangeMarked,  kChangeKeyMoved,   kChangeRecordWritten, kDeleteMarked,
    kDeleteKeyRemoved, kDeleteSlotFreed, kPostingRecordLocked, kPostingSlotAppended,
};
}  // namespace crash_point

// Ends the process when QL_CRASH_AT names this point (and this passing of it). An empty
// name is no point.
void PassCrashPoint(std::string_view name);

}  // namespace ql::core
