// The most-recently-used list of the dataset's open table and index files. It keeps them open
// across requests and closes the least recently used one when DOS has no handle left;
// programs that open files of their own reserve a place first, so that the library and the
// program never together exceed the handles DOS gives a process.
//
// File numbers: t + 1 for the data file of table t, t + 1 + 256 x k for its index file k,
// 254 for a reservation (a file opened outside the tables), -1 for a free entry. Entry 0 is
// the most recent; entries in use form a prefix; a reservation may occur several times.
// The list has N entries (14 in the Windows flavour, 13 in the DOS one), allocated on first
// use; it is part of the session (the DOS session table saves and restores it).
#pragma once

#include <string_view>
#include <vector>

namespace ql::core {

inline constexpr int kReservation = 254;

struct FileHandleList {
  std::vector<int> entries;  // N + 1 entries once allocated
};

FileHandleList& CurrentFileHandleList();

// n > 0: file n is about to be used; 1 when the caller must open it now (it was not in the
// list), 0 when it is open. n < 0: removes file -n; 1 when it was listed. 254 always adds a
// reservation (1); -254 removes one. A file on which this session holds a lock is never
// evicted; a list with nothing to evict ends the run with -109.
int TouchFileHandle(int n);

// A plain file of the program's own under a reservation of the list. The handle or -1.
int OpenPlainFile(std::string_view path, unsigned accessFlags, bool exclusive);
void ClosePlainFile(int handle);

}  // namespace ql::core
