// The utility's dataset: where the data path and the main string file are found, opening,
// closing and changing the dataset through the DOS library's sessions, and the close at the
// end of a run. One dataset is open at a time; a change closes it and opens another, and a
// failed change never leaves the run without an open dataset: either the fallback is open
// again or the run has ended (exit code 8).
//
// Report modes (result_codes.h): kReportFatal ends the run, kReportOnStream reports on the
// log stream and answers 200.
#pragma once

#include <string>
#include <string_view>

namespace ql::mailutil {

class Stream;

// What datasets are opened with. OpenUtilitySession fills the empty parts and leaves all of
// them in the stored form.
struct UtilityPaths {
  std::string dataPath;             // the home dataset's connection string, at most 139 characters
  std::string stringsPath;          // the main string file QUILSYS.CTX
  std::string personalStringsPath;  // the program's own string file; empty for none
  std::string userCode;             // empty: the library's default user
};

// The program's library session: which dataset is open, and how datasets are opened.
class DatasetSession {
 public:
  UtilityPaths paths;

  bool IsOpen() const { return open_; }
  // The connection string of the open dataset.
  const std::string& openDataPath() const { return openDataPath_; }

 private:
  friend int OpenDataset(DatasetSession&, std::string_view, int, Stream*);
  friend int CloseDataset(DatasetSession&, int, Stream*);
  bool open_ = false;
  std::string openDataPath_;
};

inline constexpr std::size_t kMaxDataPath = 139;
inline constexpr const char* kMainStringFile = "QUILSYS.CTX";

// The start of a utility: an empty data path from the datapath file, the main string file
// found, the four texts converted to the stored form, and, given a session, the home dataset
// opened in the fatal mode with messages on standard error. 0.
int OpenUtilitySession(std::string_view programPath, UtilityPaths& paths, DatasetSession* session);

// The first line of the file `datapath` beside the program, else one directory above it,
// without the control characters that end it. Without one: "/data switch was not specified
// and could not find the file 'datapath'\n in the directory %s\n" on standard output and
// exit code 8; a line longer than 139 characters is refused the same way.
void ReadDataPathFile(std::string_view programPath, std::string& dataPath);

// Completes the main string file's path: a given path is a directory that holds QUILSYS.CTX
// unless its last component is that file; without one the file is looked for beside the
// program, one directory above it and in the directories of PATH (split at ";"). Not found:
// "ERROR: Couldn't find QL strings file (%s).\n" and exit code 5.
void FindStringsFile(std::string_view programPath, std::string& stringsPath);

// Opens a dataset in the session. A failure logs "ERROR: trying to open dataset %s", the
// string files and the user, then the code.
int OpenDataset(DatasetSession& session, std::string_view dataPath, int reportMode, Stream* log);
// Closes the open dataset (nothing when none is open) and drops the CONTROL cache. A failure
// logs "Error closing the dataset." and the code (fatal: exit code 7).
int CloseDataset(DatasetSession& session, int reportMode, Stream* log);

// The connection string of a dataset named by its dataset code in DATASETS:
// "LOCATION:CODE:TRANSPORT". 0, or 200 for a name no DATASETS record has exactly; a name
// that holds ":" is refused too, so words from outside never act as connection strings.
int DatasetConnection(std::string_view name, std::string& connection);

// Changes to the dataset of that name. A name not in DATASETS keeps the current dataset; a
// dataset that cannot be opened reopens the fallback (fatal when that fails), or without a
// fallback ends the run with "Unable to re-connect to dataset %s.\n" (exit code 8). Every
// failure logs "     Unable to Change to Dataset %s." and answers 200.
int ChangeDataset(DatasetSession& session, std::string_view name, std::string_view fallbackDataPath,
                  Stream* log);
// Back to the home dataset when another one is open: its failure ends the run (exit code 8).
void ReturnToHomeDataset(DatasetSession& session, Stream* log);

// The close at the end of a run: the open dataset closed (messages on standard error), then
// every library session released. With kReportFatal a failed close ends the run with exit
// code 7 once the sessions are released.
void CloseAtExit(DatasetSession* session, int reportMode);

}  // namespace ql::mailutil
