/*
 * Keeps the handles of the two store files in the shared full-text state and does the block reads,
 * appends and rewrites on them. Each operation first asks for its handle, which opens the file on
 * first use and afterwards returns the stored one. Appends find the end of the file and write
 * there under one region lock, so the position they hand back is where the block starts. Failures
 * are put into the last error text, except that a failed open is reported as an engine error.
 */
#include "fulltext/posting_files.h"

#include <string>

#include "core/engine_error_report.h"
#include "core/engine_io.h"
#include "core/error_state.h"
#include "core/fil_transport.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/region_lock.h"
#include "core/table_files.h"
#include "fulltext/document_set.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"
#include "platform/dosfs/dosfs.h"

namespace ql::fulltext {

namespace {

// "%s\n%d %s": the message, the run-time error number and its text.
std::string IoMessage(int id) {
  // The error number is taken first, so that fetching the message text cannot change it.
  const int error = dosfs::LastError();
  return MessageText(id) + "\n" + std::to_string(error) + " " + dosfs::ErrorText(error);
}

// Works on the caller's handle by reference: a value of 0 or more means open and is returned at
// once, while -1 makes the next call open the file again.
int OpenStoreFile(int& handle, const char* name) {
  if (handle >= 0) return handle;
  const std::string& directory = core::EngineDataDirectory();
  // The directory is never cut: a cut path would name another file.
  if (directory.empty() || directory.size() > core::kMaxDataDirectory) {
    core::SetErrorNumber(dosfs::kErrPathNotFound);
    core::ReportEngineError();
    return -1;
  }
  const std::string path = directory + name;
  // The reservation is taken before the open and given back if the open fails or when the file is
  // closed, so the count stays balanced.
  core::TouchFileHandle(kPostingReservation);
  // A missing file is created empty (an existing one is opened and left as it is).
  if (const int created = dosfs::Open(path, dosfs::kReadWrite | dosfs::kCreate); created >= 0)
    dosfs::Close(created);
  handle = core::OpenSharedFile(path, dosfs::kReadWrite, false);
  if (handle < 0) {
    core::TouchFileHandle(-kPostingReservation);
    core::SetErrorNumber(dosfs::LastError());
    core::ReportEngineError();
    return -1;
  }
  return handle;
}

void CloseStoreFile(int& handle) {
  // A second close does nothing, so the reservation is given back once for each successful open.
  if (handle < 0) return;
  dosfs::Close(handle);
  handle = -1;
  core::TouchFileHandle(-kPostingReservation);
}

bool SeekTo(int handle, long long position) { return dosfs::Seek(handle, position, 0) == position; }

}  // namespace

int OpenPostingFile() { return OpenStoreFile(FullText().postingHandle, "ps.kdt"); }
void ClosePostingFile() { CloseStoreFile(FullText().postingHandle); }
int OpenWordListFile() { return OpenStoreFile(FullText().wordListHandle, "pwl.kdt"); }
void CloseWordListFile() { CloseStoreFile(FullText().wordListHandle); }

void CloseFullTextFiles() {
  ClosePostingFile();
  CloseWordListFile();
  // The WORDS cursor and the remembered record numbers belong to the files just closed.
  FullText().wordsCursor = {};
  FullText().wordRecords.Clear();
}

// `position` is set only on success. With 300 bytes in the file, a 40-byte block gets position 300
// and the next append gets 340.
int AppendPwlBlock(std::span<const std::uint8_t> block, std::uint32_t& position) {
  core::SetLastErrorText("");
  if (block.empty()) return 0;
  const int handle = OpenWordListFile();
  if (handle < 0) return 8;
  // The lock must cover both the seek to the end and the write; otherwise two sessions could find
  // the same end and overwrite each other's block.
  core::LockRegion(handle, 0, 1);
  const long long end = dosfs::Seek(handle, 0, 2);
  int result = 0;
  if (end < 0) {
    core::SetLastErrorText(IoMessage(579));
    result = 8;
  } else if (dosfs::Write(handle, block.data(), static_cast<std::uint32_t>(block.size())) !=
             static_cast<long>(block.size())) {
    core::SetLastErrorText(IoMessage(580));
    result = 8;
  } else {
    position = static_cast<std::uint32_t>(end);
  }
  core::UnlockRegion(handle, 0, 1);
  // Shown only after the unlock, so an open message box does not hold up other sessions' appends.
  if (result != 0) core::hooks::ShowErrorBox(core::LastErrorText().c_str(), 2);
  return result;
}

int ReadPwlBlock(std::uint32_t position, std::span<std::uint8_t> block) {
  core::SetLastErrorText("");
  if (block.size() > SetLimit()) {
    core::SetLastErrorText(MessageText(530));
    return 1;
  }
  if (block.empty()) return 1;
  const int handle = OpenWordListFile();
  if (handle < 0) return 1;
  for (;;) {
    long got = -1;
    if (SeekTo(handle, position))
      got = dosfs::Read(handle, block.data(), static_cast<std::uint32_t>(block.size()));
    if (got < 0 && (dosfs::LastError() == 5 || dosfs::LastError() == 16)) continue;
    // A partial read counts as a failure too, for instance when the block would run past the end
    // of the file.
    if (got != static_cast<long>(block.size())) {
      core::SetLastErrorText(MessageText(581));
      return 1;
    }
    return 0;
  }
}

void WritePwlBlock(std::uint32_t position, std::span<const std::uint8_t> block) {
  if (block.empty()) return;
  const int handle = OpenWordListFile();
  if (handle < 0) return;
  if (!SeekTo(handle, position)) {
    core::SetLastErrorText(IoMessage(579));
    return;
  }
  if (dosfs::Write(handle, block.data(), static_cast<std::uint32_t>(block.size())) !=
      static_cast<long>(block.size()))
    core::SetLastErrorText(IoMessage(580));
}

int AppendPostingSlot(int wordsHandle, std::span<const std::uint8_t> set, std::uint32_t slotSize,
                      std::uint32_t& offset) {
  const int handle = OpenPostingFile();
  if (handle < 0) return 8;
  // The slot is never shorter than the set: a 50-byte set with slot size 64 is written as 64
  // bytes, the last 14 zero, while a 100-byte set makes a 100-byte slot.
  std::vector<std::uint8_t> slot(std::max<std::size_t>(slotSize, set.size()), 0);
  std::copy(set.begin(), set.end(), slot.begin());
  // The lock is on the WORDS file although the write goes to ps.kdt, so everything that appends
  // here must pass a handle of that same file.
  core::LockRegion(wordsHandle, 0, 10);
  const long long end = dosfs::Seek(handle, 0, 2);
  int result = 0;
  if (end < 0) {
    core::SetLastErrorText(IoMessage(633));
    result = 8;
  } else if (core::WriteAtRetrying(handle, static_cast<std::uint32_t>(end), slot.data(),
                                    static_cast<std::uint32_t>(slot.size())) != static_cast<long>(slot.size())) {
    core::SetLastErrorText(IoMessage(635));
    result = 8;
  } else {
    offset = static_cast<std::uint32_t>(end);
  }
  core::UnlockRegion(wordsHandle, 0, 10);
  return result;
}

}  // namespace ql::fulltext
