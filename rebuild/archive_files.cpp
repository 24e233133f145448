/*
 * Moves the full-text files aside under archive names, reads blocks and WORDS records back out of
 * an archive by file position, and stores a word's new posting. The order matters:
 * ConfirmArchiveReplacement asks first, and MakeArchiveCopies then deletes old copies without
 * asking. An ArchiveFile owns one open handle, and its reads seek explicitly, so they can come in
 * any order. Unreadable blocks are logged and come back empty, while failed renames and creates
 * are shown in a box and answered with -1.
 */
#include "rebuild/archive_files.h"

#include <cstdio>
#include <span>

#include "core/client_requests.h"
#include "core/engine_codes.h"
#include "core/engine_error_report.h"
#include "core/error_state.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "core/string_files.h"
#include "core/table_files.h"
#include "fulltext/posting_files.h"
#include "fulltext/word_postings.h"
#include "platform/dosfs/dosfs.h"
#include "rebuild/rebuild_state.h"

namespace ql::rebuild {
namespace {

constexpr int kBoxWithCaption = 2;
constexpr int kLogAppend = 2;
constexpr std::uint32_t kLargestBlock = 64008;
constexpr std::uint32_t kHeaderSize = 10;
constexpr int kTooLarge = 530;
constexpr int kShortListRead = 581;
constexpr int kShortPostingRead = 634;
constexpr int kCannotCreate = 515;
constexpr int kCheckNoOtherProgram = 4028;
constexpr int kReplaceArchive = 4062;

bool IsSharingError(int error) { return error == 5 || error == 16; }

// The text ends in two line breaks, which leaves an empty line between log entries; text past 199
// characters is cut.
void LogBlockFailure(int message, std::uint32_t record, std::uint32_t position, std::uint32_t length) {
  char text[200];
  std::snprintf(text, sizeof text, "%s  rec#: %8lu loc: %8lu len: %6d\r\n\r\n",
                core::StringText(message).c_str(), static_cast<unsigned long>(record),
                static_cast<unsigned long>(position), static_cast<int>(length));
  const std::string line = text;
  core::WriteDataFile(State().fullTextLog, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
                      kLogAppend);
}

// Reads all n bytes at the position, retried while DOS reports a sharing or lock violation.
// The bytes read, -1 when the seek or a read failed.
long ReadAt(int handle, std::uint32_t position, void* buffer, std::uint32_t n) {
  // The loop goes on for as long as errors 5 or 16 come back. Each round seeks again, so a retry
  // starts at the same position whatever the failed read did. A read that stops early at the end
  // of the file answers its smaller count, which the callers compare with n.
  for (;;) {
    if (dosfs::Seek(handle, position, 0) != position) return -1;
    const long got = dosfs::Read(handle, buffer, n);
    if (got < 0 && IsSharingError(dosfs::LastError())) continue;
    return got;
  }
}

bool Exists(const std::string& path) { return dosfs::GetFileAttributes(path).has_value(); }

void ShowRenameFailure(const std::string& name) { ShowFileFailure(name, kCheckNoOtherProgram); }

}  // namespace

void ShowFileFailure(const std::string& name, int hintId) {
  // Read first, because the calls below may replace the last error. For the same reason this
  // function must be called straight after the dosfs call that failed.
  const int error = dosfs::LastError();
  char text[300];
  std::snprintf(text, sizeof text, "%d - %s\n%s\n%s", error, dosfs::ErrorText(error), name.c_str(),
                core::StringText(hintId).c_str());
  core::SetLastErrorText(text);
  core::hooks::ShowErrorBox(text, kBoxWithCaption);
}

std::string DatasetFile(const std::string& name) { return core::EngineDataDirectory() + name; }

ArchiveFile::~ArchiveFile() { Close(); }

// An object can be opened again: the earlier file is closed first. After a failure handle_ is
// negative, and the reads then answer empty or -1.
bool ArchiveFile::Open(const std::string& name) {
  Close();
  handle_ = core::OpenPlainFile(DatasetFile(name), dosfs::kRead, false);
  if (handle_ >= 0) return true;
  core::SetErrorNumber(dosfs::LastError());
  core::ReportEngineError();
  return false;
}

void ArchiveFile::Close() {
  if (handle_ < 0) return;
  core::ClosePlainFile(handle_);
  // Keeps a second Close, such as the destructor's, from closing the handle again.
  handle_ = -1;
}

std::vector<std::uint8_t> ArchiveFile::ReadBlock(std::uint32_t position, std::uint32_t length,
                                                 std::uint32_t record, ArchiveBlockKind kind) {
  // Tested before the buffer is allocated, so a damaged length costs only a log line: 64008 is
  // still read, 64009 is logged with string 530.
  if (length > kLargestBlock) {
    LogBlockFailure(kTooLarge, record, position, length);
    return {};
  }
  // A length of 0 is not logged, so an empty answer alone does not tell the caller whether a read
  // failed.
  if (length == 0 || handle_ < 0) return {};
  std::vector<std::uint8_t> block(length, 0);
  if (ReadAt(handle_, position, block.data(), length) != static_cast<long>(length)) {
    LogBlockFailure(kind == ArchiveBlockKind::kWordList ? kShortListRead : kShortPostingRead, record,
                    position, length);
    return {};
  }
  return block;
}

int ArchiveFile::ReadWord(std::uint32_t n, fulltext::WordRecord& record) {
  if (n == 0 || handle_ < 0) {
    core::SetErrorNumber(core::kErrNotFound);
    return -1;
  }
  // Records count from 1: record 3 starts at 10 + 2 x 28 = 66 and needs a file of at least 94
  // bytes. The sum is made in 64 bits, so a huge n is caught below and does not wrap to a low
  // position.
  const std::uint64_t at = kHeaderSize + std::uint64_t(n - 1) * fulltext::kWordRecordLength;
  const long long size = dosfs::FileLength(handle_);
  if (at + fulltext::kWordRecordLength > 0xFFFFFFFFull || size < 0 ||
      at + fulltext::kWordRecordLength > static_cast<std::uint64_t>(size)) {
    // At or past the end of the file: no such record.
    core::SetErrorNumber(core::kErrEnd);
    return -1;
  }
  const long got = ReadAt(handle_, static_cast<std::uint32_t>(at), record.bytes.data(),
                          static_cast<std::uint32_t>(fulltext::kWordRecordLength));
  // The size was checked above, so a short count here is a real read failure and is reported,
  // unlike the quiet -1 answers around it.
  if (got != static_cast<long>(fulltext::kWordRecordLength)) {
    core::SetErrorNumber(core::kErrShortIo);
    core::ReportEngineError();
    return -1;
  }
  // The caller's record has already been overwritten with the freed one when this answers -1.
  if (core::GetLe32(record.bytes.data()) == 0xFFFFFFFFu) {
    core::SetErrorNumber(core::kErrNotFound);
    return -1;
  }
  return 0;
}

int ConfirmArchiveReplacement(std::initializer_list<ArchiveName> names) {
  for (const ArchiveName& n : names) {
    const std::string archive = DatasetFile(n.archive);
    if (!Exists(archive)) continue;
    const std::string question = core::StringText(kReplaceArchive) + "\n" + archive;
    if (!core::AskYesNo(question.c_str())) return -1;
  }
  return 0;
}

int MakeArchiveCopies(std::initializer_list<ArchiveName> names) {
  std::vector<const ArchiveName*> done;
  // Renames are taken back last first: if words.dat fails after ps.kdt and pwl.kdt, arcpwl.kdt
  // gets its old name back, then arcps.kdt. Old archive copies already deleted stay deleted.
  auto undo = [&done] {
    for (auto it = done.rbegin(); it != done.rend(); ++it)
      dosfs::RenameFile(DatasetFile((*it)->archive), DatasetFile((*it)->file));
  };
  for (const ArchiveName& n : names) {
    const std::string file = DatasetFile(n.file);
    const std::string archive = DatasetFile(n.archive);
    // Asked for before (ConfirmArchiveReplacement): the old copy goes only now.
    if (Exists(archive) && !dosfs::DeleteFile(archive)) {
      // Shown before undo, whose renames could replace the last error.
      ShowRenameFailure(archive);
      undo();
      return -1;
    }
    if (!Exists(file)) {
      // Nothing was renamed, so the name is not added to done and undo leaves the empty archive in
      // place.
      if (CreateEmptyFile(n.archive) != 0) {
        undo();
        return -1;
      }
      continue;
    }
    if (!dosfs::RenameFile(file, archive)) {
      ShowRenameFailure(file);
      undo();
      return -1;
    }
    done.push_back(&n);
  }
  return 0;
}

int CreateEmptyFile(const char* name) {
  const std::string path = DatasetFile(name);
  if (Exists(path)) dosfs::DeleteFile(path);
  core::TouchFileHandle(core::kReservation);
  const int handle = dosfs::Create(path);
  // Saved before Close and TouchFileHandle can change it; the box below needs the error of Create.
  const int error = dosfs::LastError();
  if (handle >= 0) dosfs::Close(handle);
  core::TouchFileHandle(-core::kReservation);
  if (handle >= 0) return 0;
  char text[300];
  std::snprintf(text, sizeof text, "%s:%s\n%d - %s", core::StringText(kCannotCreate).c_str(), path.c_str(),
                error, dosfs::ErrorText(error));
  core::SetLastErrorText(text);
  core::hooks::ShowErrorBox(text, kBoxWithCaption);
  return -1;
}

int AppendPostingWithRoom(fulltext::WordRecord& record, fulltext::SetBytes set) {
  // Exactly one document needs no slot: for document 57 the offset becomes 57 and the length 0. An
  // empty set does not take this way.
  if (fulltext::SetElementCount(set) == 1) {
    std::array<std::uint32_t, 1> one{};
    if (fulltext::ExpandSetToList(set, one) != 1) return 8;
    record.SetPostingOffset(one[0]);
    record.SetPostingLength(0);
    record.SetStep(1);
    return 0;
  }
  // Each rewrite moves the word one step up, from 3 to 4 for example, and 14 stays 14.
  const int step = std::min(record.Step() + 1, 14);
  const std::uint32_t size = fulltext::GetSetSize(set);
  // Unlike size, the slot includes the growth room; only size bytes of the set are handed to
  // AppendPostingSlot.
  const std::uint32_t slot = fulltext::SlotSize(size, step);
  std::uint32_t offset = 0;
  core::OpenTableIfLocal(fulltext::kWordsTable, 0);
  // The slot is claimed under the header lock of words.dat, which is given back on every path.
  if (fulltext::AppendPostingSlot(core::DataFileHandle(fulltext::kWordsTable), set.first(size), slot, offset) != 0) {
    const std::string text = core::LastErrorText();
    core::hooks::ShowErrorBox(text.c_str(), kBoxWithCaption);
    return 8;
  }
  // Filled in only after the write succeeded, so answer 8 leaves the record unchanged. The length
  // stored is that of the whole slot. Only the record in memory changes here; storing it is left
  // to the caller.
  record.SetPostingOffset(offset);
  record.SetPostingLength(static_cast<std::uint16_t>(slot));
  record.SetStep(static_cast<std::uint8_t>(step));
  return 0;
}

}  // namespace ql::rebuild
