// The record engine's operations as the request dispatcher runs them on the executing side:
// key steps and searches, add, update, reread, next physical, delete, the checked update, the
// open check and the key maintenance of a record across its table's indexes.
//
// Every operation takes the client's cursor state: the table's current record and the
// SavedPosition of (table, index) are read from it and the moved ones left there. Records
// arrive and leave in stored form unless noted. An operation that fails answers -1 with the
// engine code (-101 ... -113) in the error number; I/O failures, a damaged index and a
// missing file slot end the run (FatalError).
#pragma once

#include <cstdint>
#include <span>

#include "core/request_state.h"

namespace ql::core {

inline constexpr int kFormatVersion = 400;

// how: 1 first, 2 last, 3 next, 4 previous on index i (1..3). No record: -103 (1, 3) or
// -104 (2, 4). Else the record is read and becomes the current record.
int StepKey(ClientCursorState& cursor, int t, int i, int how, std::span<std::uint8_t> record);
// Exact search (opcode 9). Not found: the current record becomes the first greater key's
// (0 when none), -101. The cursor stands on the search position either way.
int FindKeyExact(ClientCursorState& cursor, int t, int i, const std::uint8_t* key,
                 std::span<std::uint8_t> record);
// The same without reading (opcode 10).
int SeekKey(ClientCursorState& cursor, int t, int i, const std::uint8_t* key);

// op 5 add (current record = the new one; -105 when key 1 exists: nothing is written and the
// current record is 0), 6 update of the current record (-102 none, -105 key 1 taken, the
// record and its keys unchanged), 7 reread, 8 next physical; other ops answer 0. Add and
// update leave the caller's buffer in display form.
//
// Add, update and delete change a record and its keys as one step (core/record_keys.h): a
// process stopped in the middle leaves the table's indexes marked (-111 for the next use)
// rather than a key that names a free or reused slot, and an add that fails on the way
// (a full disk) leaves nothing behind.
int ExecRecordOp(ClientCursorState& cursor, int op, int t, std::span<std::uint8_t> record);
// Deletes the current record and its keys (opcode 11); the current record becomes 0. A record
// freed meanwhile by another workstation changes nothing and still answers 0.
int DeleteCurrentRecord(ClientCursorState& cursor, int t);
// Updates the current record only when it still equals `before` (opcode 12), under the lock
// of the record's bytes: -110 when it changed. PROFILES ignores changes of fields 36 and 37
// by others and keeps their stored values.
int CheckUpdate(ClientCursorState& cursor, int t, std::span<const std::uint8_t> before,
                std::span<const std::uint8_t> after);
// The open check (opcode 20): 400, or -1 for a version below 400 (but 310), an unreadable
// CONTROL record, another database id or a dataset of format 310.
int CheckDatasetIdentity(ClientCursorState& cursor, unsigned version, const char* databaseId);
// The next record number of t's data file, read under the header lock (opcode 26).
int ReadNextRecordNumber(int t, std::uint32_t& next);

// Key maintenance; the record in display form.
int InsertRecordKeys(ClientCursorState& cursor, int t, std::span<const std::uint8_t> record,
                     std::uint32_t n);
int DeleteRecordKeys(ClientCursorState& cursor, int t, std::uint32_t n);
int UpdateRecordKeys(ClientCursorState& cursor, int t, std::uint32_t n,
                     std::span<const std::uint8_t> record);

// Reads record n of t; it becomes the current record, or 0 on failure.
int ReadRecordAt(ClientCursorState& cursor, int t, std::uint32_t n,
                 std::span<std::uint8_t> record);

// The rebuild tool's scan flag: while set, an update writes nothing and answers 0.
void SetScanFlag(bool on);

}  // namespace ql::core
