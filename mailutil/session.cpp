/*
 * Finds the paths a utility needs and opens, changes and closes its dataset. OpenUtilitySession
 * comes first: it fills in the data path and strings file, converts them to the stored form and
 * opens the home dataset. ChangeDataset and ReturnToHomeDataset then move one DatasetSession
 * between datasets through CloseDataset and OpenDataset, which keep its open flag and open path in
 * step with the library. CloseAtExit ends the work. The home dataset is the one at
 * session.paths.dataPath, which a change leaves untouched.
 */
#include "mailutil/session.h"

#include <cstdlib>
#include <vector>

#include "core/record_fields.h"
#include "dos/api.h"
#include "dos/session_table.h"
#include "mailutil/control_record.h"
#include "mailutil/file_helpers.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/program_end.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {
namespace {

constexpr const char* kDataPathFile = "datapath";
constexpr int kDatasetIdLength = 8;

// The directory one level above a directory that ends in a separator ("C:\A\B\" -> "C:\A\").
std::string ParentDirectory(std::string_view directory) {
  // Without its last separator the directory reads as a file name, so GetPathDirectory drops that
  // part. A lone "\" is kept.
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/')) directory.remove_suffix(1);
  return GetPathDirectory(directory);
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // A separator after an empty directory or "C:" would turn a path relative to the current
  // directory into one from the root.
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
  return path + std::string(name);
}

// The first line of a datapath file, or nullopt when the file cannot be opened.
std::optional<std::string> DataPathLine(const std::string& path) {
  const int handle = dosfs::Open(path, dosfs::kRead, dosfs::Share::kDenyWrite);
  if (handle < 0) return std::nullopt;
  // Longer than the longest path allowed, so that ReadDataPathFile can tell a line that is too
  // long from one that just fits.
  char text[kMaxDataPath + 2] = {};
  const long got = dosfs::Read(handle, text, sizeof text);
  dosfs::Close(handle);
  std::string line(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  line = line.substr(0, line.find_first_of("\r\n"));
  // Trailing bytes outside 32 to 126 are dropped, such as a Ctrl-Z (26) at the end of a DOS text
  // file; blanks stay.
  while (!line.empty() && (static_cast<unsigned char>(line.back()) < 32 || static_cast<unsigned char>(line.back()) > 126))
    line.pop_back();
  return line;
}

bool IsStringsFileName(std::string_view name) { return UpperText(name) == kMainStringFile; }

[[noreturn]] void StringsFileNotFound(std::string_view path) {
  FatalExit(kExitStrings, &Stream::StandardError(), "ERROR: Couldn't find QL strings file (%s).\n",
            std::string(path).c_str());
}

void LogChangeFailure(std::string_view name, Stream* log) {
  LogMessage(log, "     Unable to Change to Dataset %s.", ToDisplayText(name).c_str());
}

}  // namespace

int OpenUtilitySession(std::string_view programPath, UtilityPaths& paths, DatasetSession* session) {
  if (paths.dataPath.empty()) ReadDataPathFile(programPath, paths.dataPath);
  FindStringsFile(programPath, paths.stringsPath);
  ConvertStrings(kConsoleToStored, paths.dataPath, paths.stringsPath, paths.personalStringsPath,
                 paths.userCode);
  if (session == nullptr) return kResultOk;
  // Copied before the open, because OpenDataset takes the string files and the user code from
  // session.paths.
  session->paths = paths;
  return OpenDataset(*session, paths.dataPath, kReportFatal, &Stream::StandardError());
}

void ReadDataPathFile(std::string_view programPath, std::string& dataPath) {
  const std::string directory = GetPathDirectory(programPath);
  std::optional<std::string> line = DataPathLine(Joined(directory, kDataPathFile));
  // The parent directory is tried only when the first file cannot be opened; an empty first line
  // there does not lead to it.
  if (!line) line = DataPathLine(Joined(ParentDirectory(directory), kDataPathFile));
  // A cut path would name another dataset: a line that does not fit counts as none.
  if (line && line->size() <= kMaxDataPath) dataPath = *line;
  if (!dataPath.empty()) return;
  Stream::StandardOutput().Print(
      "/data switch was not specified and could not find the file 'datapath'\n in the directory %s\n",
      directory.c_str());
  EndProgram(kExitDataset);
}

void FindStringsFile(std::string_view programPath, std::string& stringsPath) {
  // A path that was given is the only one tried. A directory gets the file name added, and a
  // missing file ends the run instead of starting the search.
  if (!stringsPath.empty()) {
    if (!IsStringsFileName(GetPathFileName(stringsPath))) stringsPath = Joined(stringsPath, kMainStringFile);
    if (!FileExists(stringsPath)) StringsFileNotFound(stringsPath);
    return;
  }
  const std::string directory = GetPathDirectory(programPath);
  std::vector<std::string> candidates{Joined(directory, kMainStringFile),
                                      Joined(ParentDirectory(directory), kMainStringFile)};
  // PATH holds DOS directories separated by ";".
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? dosfs::Utf8ToOem(path).value_or(path) : "";
  for (std::size_t at = 0; at < directories.size();) {
    const std::size_t end = std::min(directories.find(';', at), directories.size());
    // Empty entries, as in "A;;B", are skipped; they would otherwise stand for the current
    // directory.
    if (end > at) candidates.push_back(Joined(directories.substr(at, end - at), kMainStringFile));
    at = end + 1;
  }
  // The first hit wins: the program's directory, its parent, then PATH from left to right.
  for (const std::string& candidate : candidates) {
    if (FileExists(candidate)) {
      stringsPath = candidate;
      return;
    }
  }
  StringsFileNotFound(kMainStringFile);
}

// Any open dataset is closed first, which clears openDataPath_, so dataPath must not refer to that
// member. After a failure the session counts as closed.
int OpenDataset(DatasetSession& session, std::string_view dataPath, int reportMode, Stream* log) {
  if (session.IsOpen()) CloseDataset(session, kReportOnStream, log);
  // Cleared so that a file error left by earlier work is not taken for one of this open.
  dosfs::SetLastError(dosfs::kErrNone);
  const UtilityPaths& paths = session.paths;
  const int result = dos::OpenSession(dataPath, paths.stringsPath, paths.personalStringsPath, paths.userCode);
  if (result == 0) {
    session.open_ = true;
    // ReturnToHomeDataset compares this path with the home path to see whether it has anything to
    // do.
    session.openDataPath_ = dataPath;
    return kResultOk;
  }
  LogMessage(log, "ERROR: trying to open dataset %s", ToDisplayText(dataPath).c_str());
  LogMessage(log, "       QL string file was %s.", ToDisplayText(paths.stringsPath).c_str());
  if (!paths.personalStringsPath.empty())
    LogMessage(log, "       Personal string file was %s.", ToDisplayText(paths.personalStringsPath).c_str());
  if (!paths.userCode.empty()) LogMessage(log, "       User name was %s.", ToDisplayText(paths.userCode).c_str());
  LogErrorCode(result, log);
  // The library keeps a session slot for a failed open; it is given back after the report.
  dos::CloseSession();
  if (reportMode == kReportFatal) EndProgram(kExitDataset);
  return kResultFail;
}

int CloseDataset(DatasetSession& session, int reportMode, Stream* log) {
  // Done even when no dataset is open, so that no CONTROL record outlives its dataset.
  FreeControlRecord();
  if (!session.IsOpen()) return kResultOk;
  // The session counts as closed before the library answers, so a failed close is reported once
  // and not tried again.
  session.open_ = false;
  session.openDataPath_.clear();
  const int result = dos::CloseSession();
  if (result == 0) return kResultOk;
  LogMessage(log, "Error closing the dataset.");
  LogErrorCode(result, log);
  if (reportMode == kReportFatal) EndProgram(kExitFileHandle);
  return kResultFail;
}

int DatasetConnection(std::string_view name, std::string& connection) {
  // A ":" is refused because it separates the parts of a connection.
  if (name.empty() || name.find(':') != std::string_view::npos) return kResultFail;
  const std::string code = UpperText(name);
  // A longer word cut to the code's 8 characters would name another dataset.
  if (code.size() > kDatasetIdLength) return kResultFail;
  std::vector<std::uint8_t> record(core::RecordLength(core::kDatasets), 0);
  core::PutFieldText(record, dataset_field::kDatasetId, code);
  // Key 2 is the code and the transport: the first record at or after the code alone.
  if (dos::ApiFindRecord(core::kDatasets, 2, record) != 0 && dos::ApiRereadRecord(core::kDatasets, record) != 0)
    return kResultFail;
  // The search may stop at a later code, for example at "ABC" when "AB" was asked for, so the code
  // found must be compared.
  if (core::GetFieldText(record, dataset_field::kDatasetId) != code) return kResultFail;
  // Location "SRV", code "SALES" and transport "FIL" give "SRV:SALES:FIL".
  connection = core::GetFieldText(record, dataset_field::kLocation) + ":" + code + ":" +
               core::GetFieldText(record, dataset_field::kTransport);
  return kResultOk;
}

// Answers 0 with the named dataset open, or 200. After 200 a dataset is still usable: the current
// one if the name was not found, the fallback if the open failed. If the fallback cannot be opened
// either, the run ends.
int ChangeDataset(DatasetSession& session, std::string_view name, std::string_view fallbackDataPath,
                  Stream* log) {
  std::string connection;
  // Looked up before the close, since DATASETS is read through the dataset that is open now.
  if (DatasetConnection(name, connection) != kResultOk) {
    LogChangeFailure(name, log);
    return kResultFail;
  }
  CloseDataset(session, kReportOnStream, log);
  if (OpenDataset(session, connection, kReportOnStream, log) == kResultOk) return kResultOk;
  if (!fallbackDataPath.empty()) {
    OpenDataset(session, fallbackDataPath, kReportFatal, log);
  } else {
    FatalExit(kExitDataset, log, "Unable to re-connect to dataset %s.\n", ToDisplayText(name).c_str());
  }
  LogChangeFailure(name, log);
  return kResultFail;
}

void ReturnToHomeDataset(DatasetSession& session, Stream* log) {
  const std::string& home = session.paths.dataPath;
  // After a step that stayed in the home dataset, this saves closing and opening it again.
  if (session.IsOpen() && session.openDataPath() == home) return;
  CloseDataset(session, kReportOnStream, log);
  if (OpenDataset(session, home, kReportOnStream, log) != kResultOk)
    FatalExit(kExitDataset, log, "Unable to re-connect to dataset %s.\n", ToDisplayText(home).c_str());
}

void CloseAtExit(DatasetSession* session, int reportMode) {
  int closed = kResultOk;
  if (session != nullptr) closed = CloseDataset(*session, kReportOnStream, &Stream::StandardError());
  // Comes after the dataset's own close and before the possible early end, so the library's
  // sessions are released on either path.
  dos::ReleaseSessions(dos::kReleaseAll);
  if (closed != kResultOk && reportMode == kReportFatal) EndProgram(kExitFileHandle);
}

}  // namespace ql::mailutil
