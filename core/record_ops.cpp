#include "core/record_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/collation.h"
#include "core/data_dictionary.h"
#include "core/dictionary_data.h"
#include "core/engine_codes.h"
#include "core/engine_state.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/index_file.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/record_file.h"
#include "core/record_forms.h"
#include "core/region_lock.h"
#include "core/table_files.h"

namespace ql::core {
namespace {

constexpr int kDocumentField40 = 40;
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

SavedPosition LoadPosition(ClientCursorState& cursor, int t, int k) {
  SavedPosition p;
  const CursorSlot& slot = cursor.Slot(t, k);
  p.node = slot.node;
  p.entry = slot.entry;
  p.changeCounter = slot.changeCounter;
  std::memcpy(p.key.data(), cursor.SavedKey(t, k), kSavedKeyBytes);
  return p;
}

void StorePosition(ClientCursorState& cursor, int t, int k, const SavedPosition& p) {
  CursorSlot& slot = cursor.Slot(t, k);
  slot.node = p.node;
  slot.entry = p.entry;
  slot.changeCounter = p.changeCounter;
  std::memcpy(cursor.SavedKey(t, k), p.key.data(), kSavedKeyBytes);
}

// Index 2 of PROFILES holds only the records whose field 40 is set.
bool HasEntry(int t, int k, std::span<const std::uint8_t> record) {
  return !(t == kProfiles && k == 2 && GetFieldNumber(record, kDocumentField40) == 0);
}

struct Key {
  std::uint8_t bytes[kKeyBufferSize] = {};
};

Key KeyOf(int t, int k, std::span<const std::uint8_t> record) {
  Key key;
  BuildKey(t, k, key.bytes, record);
  return key;
}

std::span<std::uint8_t> Record(std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

}  // namespace

void SetScanFlag(bool on) { CurrentEngineState().scanFlag = on; }

int ReadRecordAt(ClientCursorState& cursor, int t, std::uint32_t n,
                 std::span<std::uint8_t> record) {
  const int r = ReadRecordSlot(DataFileHandle(t), n, record.first(RecordLength(t)));
  cursor.currentRecord[t] = r == 0 ? n : 0;
  return r;
}

// ---- Keys -------------------------------------------------------------------------------

int StepKey(ClientCursorState& cursor, int t, int i, int how, std::span<std::uint8_t> record) {
  if (!FitsTable(t, record) || i < 1 || i > KeyCount(t) || how < 1 || how > 4) {
    return Refuse(kErrNotFound);
  }
  OpenTableFiles(t, i);
  IndexFile index(IndexFileHandle(t, i), t);
  SavedPosition p = LoadPosition(cursor, t, i);
  const std::uint32_t current = cursor.currentRecord[t];
  std::uint32_t n = 0;
  switch (how) {
    case 1: n = index.First(p); break;
    case 2: n = index.Last(p); break;
    case 3: n = index.Next(p, current); break;
    default: n = index.Previous(p, current); break;
  }
  StorePosition(cursor, t, i, p);
  if (n == 0) return Refuse(how == 1 || how == 3 ? kErrEnd : kErrBeginning);
  return ReadRecordAt(cursor, t, n, record);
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
  const std::int64_t r = SearchIndexFor(cursor, t, i, key);
  if (r > 0) return ReadRecordAt(cursor, t, static_cast<std::uint32_t>(r), record);
  cursor.currentRecord[t] = static_cast<std::uint32_t>(-r);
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
  OpenIndexFiles(t, -1);
  for (int k = 1; k <= KeyCount(t); ++k) {
    if (!HasEntry(t, k, record)) continue;
    const Key key = KeyOf(t, k, record);
    OpenIndexFiles(t, k);  // a small handle list may have let an earlier one go
    IndexFile index(IndexFileHandle(t, k), t);
    SavedPosition p = LoadPosition(cursor, t, k);
    const int r = index.Insert(p, key.bytes, n, k == 1);
    StorePosition(cursor, t, k, p);
    // Key 1 goes first, so a refusal leaves no other key to undo.
    if (r != 0) return -1;
  }
  return 0;
}

int DeleteRecordKeys(ClientCursorState& cursor, int t, std::uint32_t n) {
  std::vector<std::uint8_t> old(RecordLength(t));
  if (ReadRecordSlot(DataFileHandle(t), n, Record(old)) != 0) return -1;
  LocaliseRecord(t, Record(old));
  OpenIndexFiles(t, -1);
  for (int k = 1; k <= KeyCount(t); ++k) {
    const Key key = KeyOf(t, k, old);
    OpenIndexFiles(t, k);
    IndexFile index(IndexFileHandle(t, k), t);
    SavedPosition p = LoadPosition(cursor, t, k);
    index.Delete(p, key.bytes, n);
    StorePosition(cursor, t, k, p);
  }
  return 0;
}

int UpdateRecordKeys(ClientCursorState& cursor, int t, std::uint32_t n,
                     std::span<const std::uint8_t> record) {
  std::vector<std::uint8_t> old(RecordLength(t));
  // A failed read keeps its own code (-101 freed, -103 past the end).
  if (ReadRecordSlot(DataFileHandle(t), n, Record(old)) != 0) return -1;
  LocaliseRecord(t, Record(old));
  OpenIndexFiles(t, -1);
  for (int k = 1; k <= KeyCount(t); ++k) {
    const Key oldKey = KeyOf(t, k, old);
    const Key newKey = KeyOf(t, k, record);
    const bool hadEntry = HasEntry(t, k, old);
    const bool hasEntry = HasEntry(t, k, record);
    if (hadEntry == hasEntry && std::memcmp(oldKey.bytes, newKey.bytes, kKeyBufferSize) == 0) {
      continue;
    }
    OpenIndexFiles(t, k);
    IndexFile index(IndexFileHandle(t, k), t);
    SavedPosition p = LoadPosition(cursor, t, k);
    if (k == 1) {
      // A new key 1 that exists already is refused before anything changes.
      SavedPosition probe = p;
      if (index.Search(probe, newKey.bytes) > 0) return Refuse(kErrDuplicateKey);
    }
    if (hadEntry) index.Delete(p, oldKey.bytes, n);
    if (hasEntry && index.Insert(p, newKey.bytes, n, k == 1) != 0) {
      // Another workstation took the key in between: the record keeps its old entry.
      index.Insert(p, oldKey.bytes, n, false);
      StorePosition(cursor, t, k, p);
      return Refuse(kErrDuplicateKey);
    }
    StorePosition(cursor, t, k, p);
  }
  return 0;
}

// ---- Records ----------------------------------------------------------------------------

namespace {

int AddRecord(ClientCursorState& cursor, int t, std::span<std::uint8_t> record) {
  OpenTableFiles(t, -1);
  const int handle = DataFileHandle(t);
  DataFileHeader header = LockDataHeader(handle);
  const std::uint32_t n = AllocateRecordSlot(handle, header, record);
  cursor.currentRecord[t] = n;
  LocaliseRecord(t, record);
  int result = InsertRecordKeys(cursor, t, record, n);
  if (result != 0) {
    FreeRecordSlot(handle, header, n);
    cursor.currentRecord[t] = 0;
    SetErrorNumber(kErrDuplicateKey);
    result = -1;
  }
  UnlockDataHeader(handle, header);
  return result;
}

int UpdateRecord(ClientCursorState& cursor, int t, std::span<std::uint8_t> record) {
  const std::uint32_t n = cursor.currentRecord[t];
  if (n == 0) return Refuse(kErrNoCurrent);
  LocaliseRecord(t, record);
  OpenIndexFiles(t, -1);
  if (CurrentEngineState().scanFlag) return 0;
  if (UpdateRecordKeys(cursor, t, n, record) != 0) return -1;
  DelocaliseRecord(t, record);
  WriteRecordSlot(DataFileHandle(t), n, record.first(RecordLength(t)));
  LocaliseRecord(t, record);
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
  DataFileHeader header = LockDataHeader(handle);
  if (DeleteRecordKeys(cursor, t, n) == 0) FreeRecordSlot(handle, header, n);
  UnlockDataHeader(handle, header);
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
  LockRegion(handle, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
  // From here every path gives the record's lock back.
  struct RecordLock {
    int handle;
    std::uint32_t offset, length;
    ~RecordLock() { UnlockRegion(handle, offset, length); }
  } lock{handle, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)};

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
