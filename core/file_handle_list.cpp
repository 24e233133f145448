#include "core/file_handle_list.h"

#include <algorithm>

#include "core/engine_codes.h"
#include "core/engine_report.h"
#include "core/engine_state.h"
#include "core/flavour.h"
#include "core/session_globals.h"
#include "core/table_files.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

bool IsTableFile(int n) { return n > 0 && n != kReservation; }

// A file whose handle carries a lock of this session must stay open: closing the handle
// would drop the lock while its holder still relies on it.
bool HoldsLock(int fileNumber) {
  const int handle = HandleOfFileNumber(fileNumber);
  if (handle < 0) return false;
  for (const HeldRegion& r : CurrentEngineState().heldRegions) {
    if (r.handle == handle) return true;
  }
  return false;
}

// The file number of the data file of the table that file n belongs to.
int DataFileOf(int n) { return n & 0xFF; }

// The entry to close so that file n can be opened: the least recently used one that is no
// reservation and holds no lock. Files of n's own table go only when nothing else can: an
// operation opens a table's data file and index files one after the other and uses them
// together, so the table's data file never goes for one of its index files. -1 when none.
int EvictionVictim(const std::vector<int>& list, int N, int n) {
  auto usable = [](int entry) { return entry != kReservation && !HoldsLock(entry); };
  for (int i = N - 1; i >= 0; --i)
    if (usable(list[i]) && DataFileOf(list[i]) != DataFileOf(n)) return i;
  for (int i = N - 1; i >= 0; --i)
    if (usable(list[i]) && list[i] != DataFileOf(n)) return i;
  return -1;
}

// Moves entries 0..i-1 down by one and puts n first.
void PutFirst(std::vector<int>& list, int i, int n) {
  for (int j = i; j > 0; --j) list[j] = list[j - 1];
  list[0] = n;
}

}  // namespace

int TouchFileHandle(int n) {
  FileHandleList& fh = CurrentFileHandleList();
  const int size = CurrentFlavour().handleListSize;
  if (fh.entries.empty()) fh.entries.assign(size + 1, -1);
  std::vector<int>& list = fh.entries;
  const int N = static_cast<int>(list.size()) - 1;

  if (n < 0) {
    const int m = -n;
    int i = 0;
    while (i < N && list[i] != m && list[i] != -1) ++i;
    if (i == N || list[i] == -1) return 0;
    int last = i;
    while (last + 1 < N && list[last + 1] != -1) ++last;
    for (int j = i; j < last; ++j) list[j] = list[j + 1];
    list[last] = -1;
    return 1;
  }

  int i = 0;
  while (i < N && list[i] != n && list[i] != -1) ++i;
  if (i < N && list[i] == n && n != kReservation) {
    PutFirst(list, i, n);
    return 0;
  }
  if (n == kReservation && i < N) {
    while (i < N && list[i] != -1) ++i;
  }
  if (i < N && i > N / 2) {
    // More than half in use: does DOS still have a handle to give?
    const auto file = std::find_if(list.begin(), list.begin() + i, IsTableFile);
    const int handle = file == list.begin() + i ? -1 : HandleOfFileNumber(*file);
    if (handle >= 0) {
      const int copy = dosfs::Duplicate(handle);
      if (copy < 0) {
        std::fill(list.begin() + i, list.begin() + N, kReservation);
        i = N;
      } else {
        dosfs::Close(copy);
      }
    }
  }
  if (i == N) {
    const int victim = EvictionVictim(list, N, n);
    if (victim < 0) ReportEngineFailure(kErrNoHandleSlot);
    CloseFileByNumber(list[victim]);
    i = victim;
  }
  PutFirst(list, i, n);
  return 1;
}

int OpenPlainFile(std::string_view path, unsigned accessFlags, bool exclusive) {
  TouchFileHandle(kReservation);
  const int handle = OpenSharedFile(path, accessFlags, exclusive);
  if (handle < 0) TouchFileHandle(-kReservation);
  return handle;
}

void ClosePlainFile(int handle) {
  TouchFileHandle(-kReservation);
  dosfs::Close(handle);
}

}  // namespace ql::core
