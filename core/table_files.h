// The engine's open files: 58 slots, each a dosfs handle with the table and index it serves,
// opened through the FileHandleList so that the least recently used file is closed when DOS
// runs out of handles. Also the one routine through which the library opens a file, and the
// creation of empty tables.
//
// Paths: the dataset directory (ending with a backslash) and the first eight letters of the
// table name with ".DAT", or ".X0" and the index digit; names are created in lower case
// ("%.8s.dat", "%.8s.x%02d"), and DOS names are found without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::core {

// Access flags as dosfs::Open takes them; 0 means read/write.
int OpenSharedFile(std::string_view path, unsigned accessFlags, bool exclusive);

// The first free slot opened on `path` (read/write, shared): the slot, or -1 (-109 when no
// slot is free, otherwise the run-time error of the open in the error number).
int OpenFileSlot(std::string_view path, int table, int index);
void CloseFileSlot(int slot);

// Makes sure table t's data file is open, and for i > 0 its index file i, for i = -1 all its
// index files, for i = 0 none. A failed open ends the run.
void OpenTableFiles(int t, int i);
void OpenIndexFiles(int t, int i);
void CloseTableFiles(int t);
void CloseIndexFiles(int t, int i);
// Closes the file of a file number (t + 1 or t + 1 + 256 x k); 0 when it was not open.
int CloseFileByNumber(int n);
void CloseAllTableFiles();

// The dosfs handle of a table's data file or index file k, -1 when not open.
int DataFileHandle(int t);
int IndexFileHandle(int t, int k);
// The handle behind a file number, -1 when not open.
int HandleOfFileNumber(int n);

// Empty tables: a 10-byte data file, and per key a 2048-byte index file. 0 or -1.
int CreateTableFiles(int t);
int CreateDataFile(int t);
int CreateIndexFile(std::string_view name, std::uint32_t keyLength);
int CreateIndexFiles(int t);

// The dataset directory the engine works in (ends with a backslash).
const std::string& EngineDataDirectory();

}  // namespace ql::core
