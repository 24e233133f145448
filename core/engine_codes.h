// Result codes of the record engine. A failing engine operation answers -1 and leaves one of
// these in the library's error number; -108 and -112 are never raised by the engine.
#pragma once

namespace ql::core {

inline constexpr int kErrNotFound = -101;       // exact key search without a match; freed slot
inline constexpr int kErrNoCurrent = -102;      // update, reread or delete without a record
inline constexpr int kErrEnd = -103;            // first/next past the end; read past the file
inline constexpr int kErrBeginning = -104;      // last/previous before the beginning
inline constexpr int kErrDuplicateKey = -105;   // add or update whose key 1 already exists
inline constexpr int kErrEngineMemory = -106;   // the block of saved keys cannot be had
inline constexpr int kErrShortIo = -107;        // a transfer moved fewer bytes than asked
inline constexpr int kErrNoHandleSlot = -109;   // no open-file slot; handle list all reserved
inline constexpr int kErrRecordChanged = -110;  // checked update found the record changed
inline constexpr int kErrIndexBusy = -111;      // an index's update-in-progress flag is set
inline constexpr int kErrSeek = -113;           // positioning on a record failed

}  // namespace ql::core
