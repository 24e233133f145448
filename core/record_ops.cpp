#include "core/record_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/collation.h"
#include "core/crash_points.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/engine_codes.h"
#include "core/engine_report.h"
#include "core/engine_state.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/index_file.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/record_file.h"
#include "core/record_forms.h"
#include "core/record_keys.h"
#include "core/region_lock.h"
#include "core/table_files.h"

namespace ql::core {
namespace {

constexpr int kControlFormatField = 170;
constexpr int kControlDatabaseIdField = 171;
// Fields 36 and 37 of a profile, which other workstations change without a checked update.
constexpr std::size_t kProfileSharedFieldsOffset = 537;
constexpr std::size_t kProfileSharedFieldsLength = 6;

bool IsTable(int t) { return t >= 0 && t < kTableCount; }

int Refuse(int code) {
  SetErrorNumber(code);
  return -1;
}

bool FitsTable(int t, std::span<const std::uint8_t> record) {
  return IsTable(t) && record.size() >= RecordLength(t);
}

std::span<std::uint8_t> Record(std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

// The data-file header of one add or delete, under its lock from start to end. A holder that
// a fatal error unwinds gives the lock back and writes nothing.
class HeldDataHeader {
 public:
  explicit HeldDataHeader(int handle) : handle_(handle), header(LockDataHeader(handle)) {}
  ~HeldDataHeader() {
    if (held_) ReleaseRegionQuietly(handle_, 0, kDataHeaderSize);
  }
  HeldDataHeader(const HeldDataHeader&) = delete;
  HeldDataHeader& operator=(const HeldDataHeader&) = delete;

  void Write() { WriteDataHeader(handle_, header); }
  void Release() {
    held_ = false;
    ReleaseDataHeader(handle_);
  }

 private:
  int handle_;
  bool held_ = true;

 public:
  DataFileHeader header;
};

}  // namespace

void SetScanFlag(bool on) { CurrentEngineState().scanFlag = on; }

int ReadRecordAt(ClientCursorState& cursor, int t, std::uint32_t n,
                 std::span<std::uint8_t> record) {
  const int r = ReadRecordSlot(DataFileHandle(t), n, record.first(RecordLength(t)));
  cursor.currentRecord[t] = r == 0 ? n : 0;
  return r;
}

// ---- Keys -------------------------------------------------------------------------------

namespace {

// Another program may delete the record of an entry, reuse its slot or move its key between
// the index step (which gives the index lock back) and the read of the record. A read record
// is the entry's own only when it builds the entry's key again.
bool IsRecordOfEntry(int t, int i, std::span<const std::uint8_t> stored, const std::uint8_t* key) {
  std::vector<std::uint8_t> display(stored.begin(), stored.begin() + RecordLength(t));
  LocaliseRecord(t, Record(display));
  if (!HasIndexEntry(t, i, display)) return false;
  std::uint8_t built[kKeyBufferSize] = {};
  const int length = BuildKey(t, i, built, display);
  return length > 0 && std::memcmp(built, key, static_cast<std::size_t>(length)) == 0;
}

// A search that keeps meeting a record that is not its entry's has met a damaged index.
constexpr int kFindRounds = 8;

}  // namespace

int StepKey(ClientCursorState& cursor, int t, int i, int how, std::span<std::uint8_t> record) {
  if (!FitsTable(t, record) || i < 1 || i > KeyCount(t) || how < 1 || how > 4) {
    return Refuse(kErrNotFound);
  }
  OpenTableFiles(t, i);
  IndexFile index(IndexFileHandle(t, i), t);
  const bool forward = how == 1 || how == 3;
  std::uint32_t current = cursor.currentRecord[t];
  for (;;) {
    SavedPosition p = LoadPosition(cursor, t, i);
    std::uint32_t n = 0;
    switch (how) {
      case 1: n = index.First(p); break;
      case 2: n = index.Last(p); break;
      case 3: n = index.Next(p, current); break;
      default: n = index.Previous(p, current); break;
    }
    StorePosition(cursor, t, i, p);
    if (n == 0) return Refuse(forward ? kErrEnd : kErrBeginning);
    const int r = ReadRecordAt(cursor, t, n, record);
    if (r == 0 && IsRecordOfEntry(t, i, record, p.key.data())) return 0;
    if (r != 0 && ErrorNumber() != kErrNotFound) return r;
    // The entry went while its record was read: the walk goes on from where it stood, so
    // that it neither ends early nor hands out another record.
    how = forward ? 3 : 4;
    current = n;
  }
}

namespace {

// Positions index i on a key: > 0 the record found, else minus the next greater one's.
std::int64_t SearchIndexFor(ClientCursorState& cursor, int t, int i, const std::uint8_t* key) {
  OpenTableFiles(t, i);
  IndexFile index(IndexFileHandle(t, i), t);
  SavedPosition p = LoadPosition(cursor, t, i);
  const std::int64_t r = index.Search(p, key);
  StorePosition(cursor, t, i, p);
  return r;
}

}  // namespace

int FindKeyExact(ClientCursorState& cursor, int t, int i, const std::uint8_t* key,
                 std::span<std::uint8_t> record) {
  if (!FitsTable(t, record) || i < 1 || i > KeyCount(t)) return Refuse(kErrNotFound);
  for (int round = 0; round < kFindRounds; ++round) {
    const std::int64_t r = SearchIndexFor(cursor, t, i, key);
    if (r <= 0) {
      cursor.currentRecord[t] = static_cast<std::uint32_t>(-r);
      return Refuse(kErrNotFound);
    }
    const int read = ReadRecordAt(cursor, t, static_cast<std::uint32_t>(r), record);
    if (read == 0 && IsRecordOfEntry(t, i, record, key)) return 0;
    if (read != 0 && ErrorNumber() != kErrNotFound) return read;
    // The record went or changed while it was read: search again.
  }
  cursor.currentRecord[t] = 0;
  return Refuse(kErrNotFound);
}

int SeekKey(ClientCursorState& cursor, int t, int i, const std::uint8_t* key) {
  if (!IsTable(t) || i < 1 || i > KeyCount(t)) return Refuse(kErrNotFound);
  const std::int64_t r = SearchIndexFor(cursor, t, i, key);
  if (r > 0) {
    cursor.currentRecord[t] = static_cast<std::uint32_t>(r);
    return 0;
  }
  cursor.currentRecord[t] = static_cast<std::uint32_t>(-r);
  return Refuse(kErrNotFound);
}

int InsertRecordKeys(ClientCursorState& cursor, int t, std::span<const std::uint8_t> record,
                     std::uint32_t n) {
  HeldIndexes indexes(t, AllIndexesOf(t));
  if (IsKeyOneTaken(indexes, t, record)) {
    indexes.Release();
    return -1;
  }
  indexes.MarkChanging();
  const int r = InsertHeldKeys(indexes, cursor, t, record, n, {});
  indexes.Release();
  return r;
}

int DeleteRecordKeys(ClientCursorState& cursor, int t, std::uint32_t n) {
  std::vector<std::uint8_t> old(RecordLength(t));
  if (ReadRecordSlot(DataFileHandle(t), n, Record(old)) != 0) return -1;
  LocaliseRecord(t, Record(old));
  HeldIndexes indexes(t, AllIndexesOf(t));
  indexes.MarkChanging();
  RemoveHeldKeys(indexes, cursor, t, old, n, {});
  indexes.Release();
  return 0;
}

namespace {

// Under `indexes`, held for the indexes `changed` that record n's entries leave: refuses a
// new key 1 that another record has, else marks them and moves the entries from the old
// image's keys to the new one's. 0, or -1 with -105 and nothing changed.
int MoveChangedKeys(HeldIndexes& indexes, ClientCursorState& cursor, int t, std::uint32_t n,
                    std::span<const std::uint8_t> old, std::span<const std::uint8_t> record,
                    unsigned changed, std::string_view markPoint, std::string_view keyPoint) {
  if ((changed & 1u) != 0 && IsKeyOneTaken(indexes, t, record)) return Refuse(kErrDuplicateKey);
  if (changed == 0) return 0;
  indexes.MarkChanging();
  PassCrashPoint(markPoint);
  if (MoveHeldKeys(indexes, cursor, t, n, old, record, changed, keyPoint) != 0) {
    return Refuse(kErrDuplicateKey);
  }
  return 0;
}

}  // namespace

int UpdateRecordKeys(ClientCursorState& cursor, int t, std::uint32_t n,
                     std::span<const std::uint8_t> record) {
  std::vector<std::uint8_t> old(RecordLength(t));
  // A failed read keeps its own code (-101 freed, -103 past the end).
  if (ReadRecordSlot(DataFileHandle(t), n, Record(old)) != 0) return -1;
  LocaliseRecord(t, Record(old));
  const unsigned changed = IndexesChangedBy(t, old, record);
  HeldIndexes indexes(t, changed);
  const int r = MoveChangedKeys(indexes, cursor, t, n, old, record, changed, {}, {});
  indexes.Release();
  return r;
}

// ---- Records ----------------------------------------------------------------------------

namespace {

// The order of an add: the key 1 test under the held indexes, their marks, the slot taken in
// the header, the keys, the record; a failure on the way takes the keys out again and gives
// the slot back, so that nothing of a failed add stays.
int AddRecord(ClientCursorState& cursor, int t, std::span<std::uint8_t> record) {
  OpenTableFiles(t, -1);
  const int handle = DataFileHandle(t);
  HeldDataHeader data(handle);
  // The header's length rules an add; a record shorter than it is padded with zeros.
  std::vector<std::uint8_t> stored(data.header.recordLength, 0);
  std::memcpy(stored.data(), record.data(), std::min(record.size(), stored.size()));
  LocaliseRecord(t, record);
  HeldIndexes indexes(t, AllIndexesOf(t));
  if (IsKeyOneTaken(indexes, t, record)) {
    indexes.Release();
    data.Release();
    cursor.currentRecord[t] = 0;
    return Refuse(kErrDuplicateKey);
  }
  indexes.MarkChanging();
  PassCrashPoint(crash_point::kAddMarked);
  const DataFileHeader before = data.header;
  const std::uint32_t n = TakeRecordSlot(handle, data.header);
  data.Write();
  PassCrashPoint(crash_point::kAddSlotTaken);
  cursor.currentRecord[t] = n;
  int failure = kErrDuplicateKey;
  if (InsertHeldKeys(indexes, cursor, t, record, n, crash_point::kAddKeyInserted) == 0) {
    failure = TryWriteRecordSlot(handle, n, stored);
  }
  if (failure == 0) {
    PassCrashPoint(crash_point::kAddRecordWritten);
  } else {
    RemoveHeldKeys(indexes, cursor, t, record, n, {});
    data.header = before;
    data.Write();
    cursor.currentRecord[t] = 0;
  }
  indexes.Release();
  data.Release();
  if (failure == kErrDuplicateKey) return Refuse(kErrDuplicateKey);
  if (failure != 0) ReportEngineFailure(failure);
  return 0;
}

// A change that moves keys rewrites the record while the indexes it changes are marked.
int UpdateRecord(ClientCursorState& cursor, int t, std::span<std::uint8_t> record) {
  const std::uint32_t n = cursor.currentRecord[t];
  if (n == 0) return Refuse(kErrNoCurrent);
  LocaliseRecord(t, record);
  OpenIndexFiles(t, -1);
  if (CurrentEngineState().scanFlag) return 0;
  std::vector<std::uint8_t> old(RecordLength(t));
  // A failed read keeps its own code (-101 freed, -103 past the end).
  if (ReadRecordSlot(DataFileHandle(t), n, Record(old)) != 0) return -1;
  LocaliseRecord(t, Record(old));
  const unsigned changed = IndexesChangedBy(t, old, record);
  HeldIndexes indexes(t, changed);
  if (MoveChangedKeys(indexes, cursor, t, n, old, record, changed, crash_point::kChangeMarked,
                      crash_point::kChangeKeyMoved) != 0) {
    indexes.Release();
    return -1;
  }
  DelocaliseRecord(t, record);
  WriteRecordSlot(DataFileHandle(t), n, record.first(RecordLength(t)));
  LocaliseRecord(t, record);
  if (changed != 0) PassCrashPoint(crash_point::kChangeRecordWritten);
  indexes.Release();
  return 0;
}

int NextPhysical(ClientCursorState& cursor, int t, std::span<std::uint8_t> record) {
  for (;;) {
    const std::uint32_t n = cursor.currentRecord[t] + 1;
    const int r = ReadRecordSlot(DataFileHandle(t), n, record.first(RecordLength(t)));
    if (r == 0) {
      cursor.currentRecord[t] = n;
      return 0;
    }
    if (ErrorNumber() != kErrNotFound) {
      cursor.currentRecord[t] = 0;
      return -1;
    }
    cursor.currentRecord[t] = n;  // a freed record is skipped
  }
}

}  // namespace

int ExecRecordOp(ClientCursorState& cursor, int op, int t, std::span<std::uint8_t> record) {
  if (!FitsTable(t, record)) return Refuse(kErrShortIo);
  OpenTableFiles(t, 0);
  switch (op) {
    case 5: return AddRecord(cursor, t, record);
    case 6: return UpdateRecord(cursor, t, record);
    case 7:
      if (cursor.currentRecord[t] == 0) return Refuse(kErrNoCurrent);
      return ReadRecordAt(cursor, t, cursor.currentRecord[t], record);
    case 8: return NextPhysical(cursor, t, record);
    default: return 0;
  }
}

int DeleteCurrentRecord(ClientCursorState& cursor, int t) {
  if (!IsTable(t)) return Refuse(kErrNoCurrent);
  const std::uint32_t n = cursor.currentRecord[t];
  if (n == 0) return Refuse(kErrNoCurrent);
  OpenTableFiles(t, -1);
  const int handle = DataFileHandle(t);
  HeldDataHeader data(handle);
  std::vector<std::uint8_t> old(RecordLength(t));
  // A record another workstation freed meanwhile: nothing changes, and the answer is 0.
  if (ReadRecordSlot(handle, n, Record(old)) == 0) {
    LocaliseRecord(t, Record(old));
    HeldIndexes indexes(t, AllIndexesOf(t));
    indexes.MarkChanging();
    PassCrashPoint(crash_point::kDeleteMarked);
    // The keys go before the slot, so that none ever names a freed one.
    RemoveHeldKeys(indexes, cursor, t, old, n, crash_point::kDeleteKeyRemoved);
    if (FreeRecordSlot(handle, data.header, n) == 0) {
      data.Write();
      PassCrashPoint(crash_point::kDeleteSlotFreed);
    }
    indexes.Release();
  }
  data.Release();
  cursor.currentRecord[t] = 0;
  return 0;
}

int CheckUpdate(ClientCursorState& cursor, int t, std::span<const std::uint8_t> before,
                std::span<const std::uint8_t> after) {
  if (!FitsTable(t, before) || !FitsTable(t, after)) return Refuse(kErrShortIo);
  const std::uint32_t n = cursor.currentRecord[t];
  if (n == 0) {
    char text[80];
    std::snprintf(text, sizeof text, "Illegal record number %d for update on file %d.", 0, t);
    FatalError(kFatalWithText, text);
  }
  const std::size_t length = RecordLength(t);
  if (std::equal(before.begin(), before.begin() + length, after.begin())) return 0;
  OpenTableFiles(t, 0);
  const int handle = DataFileHandle(t);
  const std::uint64_t offset = kDataHeaderSize + (std::uint64_t(n) - 1) * length;
  if (offset + length > 0xFFFFFFFFull) return Refuse(kErrSeek);
  // From here every path gives the record's lock back.
  const ScopedRegionLock lock(handle, static_cast<std::uint32_t>(offset),
                              static_cast<std::uint32_t>(length));

  std::vector<std::uint8_t> stored(length);
  if (ExecRecordOp(cursor, 7, t, Record(stored)) != 0) return -1;
  std::vector<std::uint8_t> image(after.begin(), after.begin() + length);
  if (std::equal(stored.begin(), stored.end(), before.begin())) {
    return ExecRecordOp(cursor, 6, t, Record(image));
  }
  if (t != kProfiles) return Refuse(kErrRecordChanged);
  std::vector<std::uint8_t> expected(before.begin(), before.begin() + length);
  LocaliseRecord(t, Record(stored));
  LocaliseRecord(t, Record(expected));
  LocaliseRecord(t, Record(image));
  std::copy_n(stored.begin() + kProfileSharedFieldsOffset, kProfileSharedFieldsLength,
              expected.begin() + kProfileSharedFieldsOffset);
  std::copy_n(stored.begin() + kProfileSharedFieldsOffset, kProfileSharedFieldsLength,
              image.begin() + kProfileSharedFieldsOffset);
  DelocaliseRecord(t, Record(stored));
  DelocaliseRecord(t, Record(expected));
  DelocaliseRecord(t, Record(image));
  if (stored != expected) return Refuse(kErrRecordChanged);
  return ExecRecordOp(cursor, 6, t, Record(image));
}

int CheckDatasetIdentity(ClientCursorState& cursor, unsigned version, const char* databaseId) {
  if (version < 400 && version != 310) return -1;
  std::vector<std::uint8_t> control(RecordLength(kControl));
  cursor.currentRecord[kControl] = 1;
  if (ExecRecordOp(cursor, 7, kControl, Record(control)) != 0) return -1;
  LocaliseRecord(kControl, Record(control));
  const std::string id = GetFieldText(control, kControlDatabaseIdField);
  if (CollateCompare(id.c_str(), databaseId != nullptr ? databaseId : "") != 0) return -1;
  if (GetFieldNumber(control, kControlFormatField) == 310) return -1;
  return kFormatVersion;
}

int ReadNextRecordNumber(int t, std::uint32_t& next) {
  if (!IsTable(t)) return -1;
  OpenTableFiles(t, 0);
  const int handle = DataFileHandle(t);
  next = LockDataHeader(handle).nextRecord;
  ReleaseDataHeader(handle);
  return 0;
}

}  // namespace ql::core
