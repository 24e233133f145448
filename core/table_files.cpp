/*
 * Opens, finds and closes the data and index files of the tables, and creates empty ones. Slots
 * hold the open handles, while dataSlot and indexSlot say which slot a table's file uses, -1
 * meaning none. The open-file list behind TouchFileHandle says when a file has to be opened and is
 * told of a close by the negative file number, so slots and list must be changed together. A file
 * number is t + 1 + 256 * k, where k is 0 for the data file and otherwise the index.
 */
#include "core/table_files.h"

#include <cstdio>
#include <string>

#include "core/code_pages.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/engine_report.h"
#include "core/engine_state.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/file_services.h"
#include "core/flavour.h"
#include "core/index_file.h"
#include "core/request_state.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

// Does its work once per engine state. The -1 fill matters because 0 is a valid slot number.
void EnsureSlots(EngineState& e) {
  if (e.slotsReady) return;
  for (FileSlot& s : e.slots) s = FileSlot{};
  e.dataSlot.fill(-1);
  for (auto& k : e.indexSlot) k.fill(-1);
  CurrentRequestState().cursor.EnsureSavedKeyBlock();
  e.slotsReady = true;
}

bool IsTable(int t) { return t >= 0 && t < kTableCount; }

// The name is cut to the eight characters DOS allows: index 2 of a table called CUSTOMERS would be
// CUSTOMER.X02. The directory is joined without a separator and must end in one.
std::string TablePath(int t, int k) {
  std::string name(TableName(t));
  name = name.substr(0, 8);
  if (k == 0) return EngineDataDirectory() + name + ".DAT";
  return EngineDataDirectory() + name + ".X0" + std::to_string(k);
}

// Opens one file of a table when the handle list says it is not open; a failure is fatal.
void OpenOneTableFile(int t, int k) {
  EngineState& e = CurrentEngineState();
  int& slotRef = k == 0 ? e.dataSlot[t] : e.indexSlot[t][k - 1];
  // Table 3, index 2 gives 4 + 512 = 516. The added 1 keeps table 0 from having number 0, which
  // has no negative form to announce a close.
  const int fileNumber = t + 1 + 256 * k;
  const bool mustOpen = TouchFileHandle(fileNumber) == 1;
  if (!mustOpen && slotRef >= 0) return;
  // The list no longer counts this file as open although a slot remains, so the old handle is
  // closed before the slot number is replaced.
  if (slotRef >= 0) CloseFileSlot(slotRef);
  const int slot = OpenFileSlot(TablePath(t, k), t, k);
  if (slot < 0) {
    // Takes the number back out of the list, since no file stands behind it.
    TouchFileHandle(-fileNumber);
    ReportEngineFailure(ErrorNumber());
  }
  slotRef = slot;
}

// Closes and clears the slot only; the callers tell the open-file list themselves.
void ForgetSlotOf(int t, int k) {
  EngineState& e = CurrentEngineState();
  int& slotRef = k == 0 ? e.dataSlot[t] : e.indexSlot[t][k - 1];
  if (slotRef >= 0) CloseFileSlot(slotRef);
  slotRef = -1;
}

}  // namespace

const std::string& EngineDataDirectory() { return CurrentRequestState().dataDirectory; }

int OpenSharedFile(std::string_view path, unsigned accessFlags, bool exclusive) {
  unsigned flags = accessFlags == 0 ? unsigned(dosfs::kReadWrite) : accessFlags;
  const dosfs::Share share = exclusive ? dosfs::Share::kDenyReadWrite : dosfs::Share::kDenyNone;
  // DOS takes names in its own code page (the DOS flavour's text is in it already); the
  // caller's text is left as it is.
  const std::string dosPath = ToDosText(path);
  // The view now points into dosPath, which has to live through the reopening below.
  path = dosPath;
  int handle = dosfs::Open(path, flags, share);
  if (handle < 0) return -1;
  // Probe whether locking works on this file; without file sharing, fall back to the
  // compatibility mode. The DOS build probes only exclusive opens.
  if (exclusive || !IsDosBuild()) {
    // Only an invalid-argument error counts as missing lock support. After another error, such as
    // the byte being locked elsewhere, the handle is kept as it is.
    if (dosfs::LockRegion(handle, 0, 1)) {
      dosfs::UnlockRegion(handle, 0, 1);
    } else if (dosfs::LastError() == dosfs::kErrInvalidArgument) {
      // The sharing mode is fixed when a file is opened, so changing it takes a close and a new
      // open.
      dosfs::Close(handle);
      handle = dosfs::Open(path, flags, dosfs::Share::kCompatibility);
      if (handle < 0 && dosfs::LastError() == dosfs::kErrFileExists &&
          (flags & dosfs::kExclusive) != 0) {
        // The first open may have just created the file, which makes an exclusive create fail now;
        // the flag is dropped to open that file.
        handle = dosfs::Open(path, flags & ~unsigned(dosfs::kExclusive),
                             dosfs::Share::kCompatibility);
      }
      if (handle < 0) return -1;
    }
  }
  if ((flags & dosfs::kAppend) != 0 && !IsDosBuild()) dosfs::Seek(handle, 0, 2);
  return handle;
}

int OpenFileSlot(std::string_view path, int table, int index) {
  EngineState& e = CurrentEngineState();
  EnsureSlots(e);
  for (int s = 0; s < kFileSlotCount; ++s) {
    if (e.slots[s].handle != -1) continue;
    const int handle = OpenSharedFile(path, dosfs::kReadWrite, false);
    if (handle < 0) {
      // OpenSharedFile answers only -1, so the reason is fetched here for the caller to report.
      SetErrorNumber(dosfs::LastError());
      return -1;
    }
    e.slots[s] = {handle, table, index};
    return s;
  }
  SetErrorNumber(kErrNoHandleSlot);
  return -1;
}

void CloseFileSlot(int slot) {
  EngineState& e = CurrentEngineState();
  if (slot < 0 || slot >= kFileSlotCount || e.slots[slot].handle < 0) return;
  // Copied because the filter below needs it. Regions left in the list would be taken for locks of
  // a later file that receives the same handle number.
  const int handle = e.slots[slot].handle;
  dosfs::Close(handle);
  // Closing a handle drops its locks.
  std::erase_if(e.heldRegions, [handle](const HeldRegion& r) { return r.handle == handle; });
  e.slots[slot] = FileSlot{};
}

// `i` chooses the indexes: 0 opens the data file alone, a positive number adds that index, a
// negative one adds them all.
void OpenTableFiles(int t, int i) {
  EnsureSlots(CurrentEngineState());
  if (!IsTable(t)) ReportEngineFailure(kErrNoHandleSlot);
  OpenOneTableFile(t, 0);
  if (i != 0) OpenIndexFiles(t, i);
}

void OpenIndexFiles(int t, int i) {
  EnsureSlots(CurrentEngineState());
  if (!IsTable(t)) return;
  if (i > 0) {
    // An index number above the table's key count is passed over without an error.
    if (i <= KeyCount(t)) OpenOneTableFile(t, i);
    return;
  }
  for (int k = 1; k <= KeyCount(t); ++k) OpenOneTableFile(t, k);
}

void CloseTableFiles(int t) {
  EnsureSlots(CurrentEngineState());
  if (!IsTable(t)) return;
  TouchFileHandle(-(t + 1));
  ForgetSlotOf(t, 0);
  // -1 is not positive, so it selects all indexes.
  CloseIndexFiles(t, -1);
}

void CloseIndexFiles(int t, int i) {
  EnsureSlots(CurrentEngineState());
  if (!IsTable(t)) return;
  // Runs over all index positions rather than the table's key count; positions without a file have
  // slot -1 and are left as they are.
  for (int k = 1; k <= kIndexesPerTable; ++k) {
    if (i > 0 && k != i) continue;
    TouchFileHandle(-(t + 1 + 256 * k));
    ForgetSlotOf(t, k);
  }
}

// Undoes the packing of the file number: 516 has low byte 4, so table 3, and 516 >> 8 = 2, so
// index 2. It does not touch the open-file list, and answers 1 only if a slot was closed.
int CloseFileByNumber(int n) {
  EngineState& e = CurrentEngineState();
  EnsureSlots(e);
  const int t = (n & 0xFF) - 1;
  const int k = n >= 256 ? n >> 8 : 0;
  if (!IsTable(t) || k > kIndexesPerTable) return 0;
  int& slotRef = k == 0 ? e.dataSlot[t] : e.indexSlot[t][k - 1];
  if (slotRef < 0) return 0;
  CloseFileSlot(slotRef);
  slotRef = -1;
  return 1;
}

void CloseAllTableFiles() {
  EnsureSlots(CurrentEngineState());
  for (int t = 0; t < kTableCount; ++t) CloseTableFiles(t);
}

int DataFileHandle(int t) {
  EngineState& e = CurrentEngineState();
  // Lookups do not prepare the slots; until something else has done so, the answer is -1.
  if (!e.slotsReady || !IsTable(t) || e.dataSlot[t] < 0) return -1;
  return e.slots[e.dataSlot[t]].handle;
}

int IndexFileHandle(int t, int k) {
  EngineState& e = CurrentEngineState();
  if (!e.slotsReady || !IsTable(t) || k < 1 || k > kIndexesPerTable) return -1;
  const int slot = e.indexSlot[t][k - 1];
  return slot < 0 ? -1 : e.slots[slot].handle;
}

int HandleOfFileNumber(int n) {
  const int t = (n & 0xFF) - 1;
  const int k = n >= 256 ? n >> 8 : 0;
  return k == 0 ? DataFileHandle(t) : IndexFileHandle(t, k);
}

// ---- Creating tables --------------------------------------------------------------------

namespace {

// Creates a file of the dataset directory under a reservation of the handle list.
int CreateDatasetFile(const std::string& name) {
  // The result is not looked at, because the create below truncates a file that is still there.
  ServeDeleteFile(EngineDataDirectory(), name);
  TouchFileHandle(kReservation);
  const int handle = OpenSharedFile(EngineDataDirectory() + name,
                                    dosfs::kReadWrite | dosfs::kCreate | dosfs::kTruncate, false);
  if (handle < 0) TouchFileHandle(-kReservation);
  return handle;
}

void CloseDatasetFile(int handle) {
  dosfs::Close(handle);
  TouchFileHandle(-kReservation);
}

}  // namespace

int CreateDataFile(int t) {
  if (!IsTable(t)) return -1;
  const int handle = CreateDatasetFile(DataFileName(t));
  if (handle < 0) return -1;
  // Header: no freed record, next record 1, the record length.
  std::uint8_t header[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  // The record length is stored low byte first: 300 becomes 44, 1.
  header[8] = static_cast<std::uint8_t>(RecordLength(t));
  header[9] = static_cast<std::uint8_t>(RecordLength(t) >> 8);
  const bool ok = dosfs::Seek(handle, 0, 0) == 0 && dosfs::Write(handle, header, 10) == 10;
  // Closed before the result is answered, so a failed write gives its reservation back too.
  CloseDatasetFile(handle);
  return ok ? 0 : -1;
}

int CreateIndexFile(std::string_view name, std::uint32_t keyLength) {
  // A key length out of range is refused before the old file is deleted.
  if (keyLength < 1 || keyLength > kIndexKeyLengthLimit) return -1;
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const int handle = CreateDatasetFile(lower);
  if (handle < 0) return -1;
  const bool ok = IndexFile::WriteEmptyFile(handle, keyLength);
  CloseDatasetFile(handle);
  return ok ? 0 : -1;
}

int CreateIndexFiles(int t) {
  if (!IsTable(t)) return -1;
  // Stops at the first failure; index files created before it stay on disk.
  for (int k = 1; k <= KeyCount(t); ++k) {
    if (CreateIndexFile(IndexFileName(t, k), KeyLength(t, k)) != 0) return -1;
  }
  return 0;
}

int CreateTableFiles(int t) {
  if (!IsTable(t)) return -1;
  // Open handles on the old files would go on serving them.
  CloseTableFiles(t);
  if (CreateDataFile(t) != 0) return -1;
  return CreateIndexFiles(t);
}

}  // namespace ql::core
