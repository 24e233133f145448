#include "rebuild/table_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/code_pages.h"
#include "core/engine_io.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/record_file.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/region_lock.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "core/table_files.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/window.h"
#include "rebuild/dialogs.h"
#include "rebuild/archive_files.h"
#include "rebuild/exclusive_use.h"
#include "rebuild/rebuild_state.h"

namespace ql::rebuild {
namespace {

using core::kComment;
using core::kProfiles;
using core::kWords;

constexpr int kBoxWithCaption = 2;
constexpr int kBoxWithoutCaption = 0;
constexpr std::uint32_t kLastDocumentNumber = 99999999;
constexpr int kDocumentField = 1;
constexpr int kCommentHeadField = 43;
constexpr int kNoLetterField = 44;
constexpr int kCommentOwnerField = 114;
constexpr int kVersionDocumentField = 258;
constexpr int kVersionNumberField = 259;
constexpr std::size_t kCommentKeyOffset = 12;
constexpr std::uint32_t kProgressEvery = 50;
constexpr int kLogAppend = 2;
// Damage of a table file, each followed by the table's name.
constexpr int kTableMadeAgain = 4070;
constexpr int kHeaderRebuilt = 4071;
constexpr int kRecordsLost = 4072;
constexpr int kCannotOpen = 514;

// Tables whose records never move: their dropped slots go on the free list.
bool KeepsSlots(int t) { return t == kWords || t == kComment; }

std::string Label(int t) { return core::StringText(core::TableLabelId(t)); }

void SetProgressText(int id, const std::string& text) {
  if (State().progressDialog != 0) winsys::SetDlgItemText(State().progressDialog, id, text);
}

// The positions of the last byte of every text field of the table.
std::vector<std::size_t> TextFieldEnds(int t) {
  std::vector<std::size_t> ends;
  for (std::uint16_t f : core::TableFields(t))
    if (core::IsTextType(core::FieldType(f)) && core::FieldLength(f) > 0)
      ends.push_back(std::size_t{core::FieldOffset(f)} + core::FieldLength(f) - 1);
  return ends;
}

std::string DuplicateLine(int t, std::span<const std::uint8_t> record) {
  char text[160];
  const std::string name = Label(t);
  if (t == kProfiles || t == core::kRequests) {
    std::snprintf(text, sizeof text, "(%s:%lu)", name.c_str(),
                  static_cast<unsigned long>(core::GetFieldNumber(record, kDocumentField)));
  } else if (t == core::kVersions) {
    std::snprintf(text, sizeof text, "(%s:%lu-%d)", name.c_str(),
                  static_cast<unsigned long>(core::GetFieldNumber(record, kVersionDocumentField)),
                  static_cast<int>(core::GetFieldNumber(record, kVersionNumberField)));
  } else {
    std::array<std::uint8_t, core::kKeyBufferSize + 1> key{};
    core::BuildKey(t, 1, std::span(key).first(core::kKeyBufferSize), record);
    std::snprintf(text, sizeof text, "(%s:%s)", name.c_str(), reinterpret_cast<const char*>(key.data()));
  }
  return core::StringText(597) + text;
}

bool ProfileExists(std::uint32_t document) {
  std::vector<std::uint8_t> profile(core::RecordLength(kProfiles), 0);
  core::PutFieldNumber(profile, kDocumentField, document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  if (core::BuildKey(kProfiles, 1, key, profile) < 0) return false;
  return core::FindRecord(kProfiles, 1, key.data(), profile) == 0 &&
         core::GetFieldNumber(profile, kDocumentField) == document;
}

// One table's walk over its slots; the header of its .dat file is read and written under
// its lock at each change.
class TableWalk {
 public:
  TableWalk(int t, std::uint32_t count)
      : t_(t), count_(count), length_(core::RecordLength(t)), ends_(TextFieldEnds(t)) {}

  // 0, or -1 when a record could not be moved.
  int Run() {
    std::vector<std::uint8_t> record(length_, 0);
    core::ClientCursorState& cursor = core::CurrentRequestState().cursor;
    std::uint32_t position = 0;
    while (position + 1 < count_) {
      cursor.currentRecord[t_] = position;
      if (core::SendRecordOp(core::OpNextPhysical, t_, record) != 0) {
        // Reaching the end of the file, the read passed over freed slots only: they are
        // dropped too, so that the file is cut after the last record.
        if (core::ErrorNumber() == core::kErrEnd)
          for (std::uint32_t s = position + 1; s < count_; ++s) {
            DropSlot(s, false);
            Progress(s);
          }
        break;
      }
      const std::uint32_t n = cursor.currentRecord[t_];
      for (std::uint32_t s = position + 1; s < n; ++s) {
        DropSlot(s, false);
        Progress(s);
      }
      if (ShouldDrop(record)) {
        DropSlot(n, true);
      } else if (Keep(record, n) != 0) {
        return -1;
      }
      Progress(n);
      position = n;
    }
    return 0;
  }

  std::uint32_t CompactionPoint() const { return compaction_; }

 private:
  bool ShouldDrop(std::span<const std::uint8_t> record) const {
    if (t_ == kProfiles) {
      const std::uint32_t document = core::GetFieldNumber(record, kDocumentField);
      if (document == 0 || document > kLastDocumentNumber) return true;
    }
    if (t_ == kComment && !ProfileExists(core::GetFieldNumber(record, kCommentOwnerField)))
      return true;
    return IsEmptyRecord(t_, record);
  }

  // wasRead: the slot held a record; otherwise it was freed before the scan.
  void DropSlot(std::uint32_t slot, bool wasRead) {
    const int handle = core::DataFileHandle(t_);
    core::DataFileHeader header = core::LockDataHeader(handle);
    if (KeepsSlots(t_)) {
      // No key of it is in the new indexes yet, so freeing the slot is the whole delete.
      core::FreeRecordSlot(handle, header, slot);
    } else {
      dropped_.push_back(slot);
      if (compaction_ == 0) {
        compaction_ = slot;
        header.nextRecord = slot;
      }
    }
    core::UnlockDataHeader(handle, header);
    (void)wasRead;
  }

  void Repair(std::span<std::uint8_t> record) {
    if (t_ == kProfiles) {
      const std::uint32_t head = core::GetFieldNumber(record, kCommentHeadField);
      if (head != 0) {
        std::vector<std::uint8_t> comment(core::RecordLength(kComment), 0);
        core::CurrentRequestState().cursor.currentRecord[kComment] = head;
        if (core::SendRecordOp(core::OpReread, kComment, comment) != 0 ||
            core::GetFieldNumber(comment, kCommentOwnerField) !=
                core::GetFieldNumber(record, kDocumentField))
          core::PutFieldNumber(record, kCommentHeadField, 0);
      }
      core::PutFieldText(record, kNoLetterField, std::string(1, core::NoLetter()));
    }
    for (std::size_t end : ends_)
      if (end < record.size()) record[end] = 0;
  }

  int Keep(std::vector<std::uint8_t>& record, std::uint32_t n) {
    const std::vector<std::uint8_t> asRead = record;
    Repair(record);
    core::ClientCursorState& cursor = core::CurrentRequestState().cursor;
    if (compaction_ == 0) {
      // In place: the update request writes nothing while the scan flag is set, so a
      // repaired record is written back here, without key maintenance.
      if (record != asRead) {
        std::vector<std::uint8_t> stored = record;
        core::DelocaliseRecord(t_, stored);
        core::WriteRecordSlot(core::DataFileHandle(t_), n, stored);
      }
      if (core::InsertRecordKeys(cursor, t_, record, n) == 0) return 0;
      const std::string line = DuplicateLine(t_, record);
      const int handle = core::DataFileHandle(t_);
      core::DataFileHeader header = core::LockDataHeader(handle);
      core::FreeRecordSlot(handle, header, n);
      if (!KeepsSlots(t_)) {
        compaction_ = n;
        header.nextRecord = n;
      }
      core::UnlockDataHeader(handle, header);
      if (!KeepsSlots(t_)) {
        core::SetLastErrorText(line);
        core::hooks::ShowErrorBox(line.c_str(), kBoxWithCaption);
      }
      return 0;
    }
    // Moved down into the gap, with all its keys.
    if (core::SendRecordOp(core::OpAdd, t_, record) == 0) {
      moved_.push_back(n);
      return 0;
    }
    if (core::ErrorNumber() == core::kErrDuplicateKey) {
      dropped_.push_back(n);
      core::SetLastErrorText(DuplicateLine(t_, asRead));
      const std::string& text = core::LastErrorText();
      core::WriteDataFile(State().tableScanLog,
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          kLogAppend);
      return 0;
    }
    core::SetLastErrorText(core::StringText(538));
    core::hooks::ShowErrorBox(core::LastErrorText().c_str(), kBoxWithCaption);
    GiveUpCompaction();
    return -1;
  }

  // A move failed: every record not yet moved stays where it is, so the header goes back to
  // the whole file, and the old slots of the records already moved and the slots dropped so
  // far are freed where the moved records do not fill them now: no live record then lies
  // beyond the header, none is there twice and no dropped one comes back.
  void GiveUpCompaction() {
    const int handle = core::DataFileHandle(t_);
    core::DataFileHeader header = core::LockDataHeader(handle);
    // The records moved so far fill the slots from the compaction point up to here.
    const std::uint32_t filled = header.nextRecord;
    header.nextRecord = std::max(header.nextRecord, count_);
    for (const std::vector<std::uint32_t>* slots : {&dropped_, &moved_})
      for (std::uint32_t slot : *slots)
        if (slot >= filled) core::FreeRecordSlot(handle, header, slot);
    core::UnlockDataHeader(handle, header);
    compaction_ = 0;
  }

  static void Progress(std::uint32_t slot) {
    if (slot % kProgressEvery != 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%10ld", static_cast<long>(slot));
    SetProgressText(306, text);
  }

  int t_;
  std::uint32_t count_;
  std::size_t length_;
  std::vector<std::size_t> ends_;
  std::uint32_t compaction_ = 0;
  std::vector<std::uint32_t> moved_;    // old slots of the records moved down
  std::vector<std::uint32_t> dropped_;  // slots dropped in the tables that compact
};

std::string DataFilePath(int t) { return core::EngineDataDirectory() + core::DataFileName(t); }

// A damage found in a table file: added to the scan's log and, unless it is only counted
// (as the records dropped while moving are), shown in an error box.
void ReportTableDamage(int messageId, const std::string& detail, bool showBox = true) {
  const std::string line = core::StringText(messageId) + " (" + detail + ")";
  core::SetLastErrorText(line);
  const std::string logged = line + "\r\n";
  core::WriteDataFile(State().tableScanLog,
                      std::span(reinterpret_cast<const std::uint8_t*>(logged.data()), logged.size()),
                      kLogAppend);
  if (showBox) core::hooks::ShowErrorBox(line.c_str(), kBoxWithCaption);
}

// The length of a table's .dat file, opened under a reservation of the open-file list (the
// tables the scan opened hold the other handles); -1 when it cannot be opened.
long long DataFileLength(int t) {
  const int handle = core::OpenPlainFile(DataFilePath(t), ql::dosfs::kRead, false);
  if (handle < 0) return -1;
  const long long size = ql::dosfs::FileLength(handle);
  core::ClosePlainFile(handle);
  return size;
}

bool DataFileExists(int t) { return ql::dosfs::GetFileAttributes(core::AnsiToOem(DataFilePath(t))).has_value(); }

// Puts right what would stop the engine from opening the table (a missing file, one cut
// inside its header, a header of another record length), and counts the records a file
// cut short has lost; every finding names the table. The walk then repairs the rest.
// -1 when the file is there but cannot be opened (shown): it is left as it is.
int PrepareTableFile(int t, std::uint32_t count) {
  const long long size = DataFileLength(t);
  if (size < 0 && DataFileExists(t)) {
    ShowFileFailure(DataFilePath(t), kCannotOpen);
    return -1;
  }
  if (size < static_cast<long long>(core::kDataHeaderSize)) {
    core::CloseTableIfLocal(t);
    core::CreateDataFile(t);
    ReportTableDamage(kTableMadeAgain, Label(t));
    return 0;
  }
  // The header as it stands (the format is described in core/record_file.cpp), under its
  // lock; the engine's own reader refuses a header of another record length.
  core::OpenTableIfLocal(t, 0);
  const int handle = core::DataFileHandle(t);
  core::LockRegion(handle, 0, core::kDataHeaderSize);
  std::uint8_t bytes[core::kDataHeaderSize] = {};
  const long got = core::ReadAtRetrying(handle, 0, bytes, sizeof bytes);
  const std::uint32_t next = core::GetLe32(bytes + 4);
  const std::uint16_t length = core::RecordLength(t);
  if (got != long(sizeof bytes) || core::GetLe16(bytes + 8) != length) {
    core::UnlockDataHeader(handle, core::DataFileHeader{0, count, length});
    ReportTableDamage(kHeaderRebuilt, Label(t));
    return 0;
  }
  core::ReleaseDataHeader(handle);
  // Slots the header counts beyond the end of the file: a file cut short, or an add stopped
  // after it took its slot. They are counted in the log, as dropped records are.
  if (next > count)
    ReportTableDamage(kRecordsLost, Label(t) + ": " + std::to_string(next - count), false);
  return 0;
}

// 0, or -1 when the table file cannot be opened or a record could not be moved.
int ScanTable(int t) {
  if (PrepareTableFile(t, std::max<std::uint32_t>(CountTableRecords(t), 1)) != 0) return -1;
  const std::uint32_t count = CountTableRecords(t);
  core::CloseTableIfLocal(t);
  core::CreateIndexFiles(t);
  core::OpenTableIfLocal(t, -1);

  const int handle = core::DataFileHandle(t);
  core::DataFileHeader header = core::LockDataHeader(handle);
  header.freeHead = 0;
  header.nextRecord = count;
  header.recordLength = core::RecordLength(t);
  core::UnlockDataHeader(handle, header);

  TableWalk walk(t, count);
  const int result = walk.Run();

  header = core::LockDataHeader(core::DataFileHandle(t));
  core::UnlockDataHeader(core::DataFileHandle(t), header);
  if (result != 0) return -1;
  // Cut after the last record: after a compaction, and after a file that ended inside one.
  const long long end = static_cast<long long>(header.nextRecord - 1) * core::RecordLength(t) +
                        core::kDataHeaderSize;
  if (walk.CompactionPoint() != 0 || DataFileLength(t) > end) {
    core::CloseTableIfLocal(t);
    TruncateTableFile(t, static_cast<std::uint32_t>(end));
  }
  return 0;
}

}  // namespace

std::uint32_t CountTableRecords(int t) {
  const long long size = DataFileLength(t);
  const std::uint16_t length = core::RecordLength(t);
  if (size < 0 || length == 0) return 0;
  const long long whole = size < core::kDataHeaderSize ? 0 : (size - core::kDataHeaderSize) / length;
  return static_cast<std::uint32_t>(whole + 1);
}

void TruncateTableFile(int t, std::uint32_t length) {
  const std::string path = DataFilePath(t);
  const int handle = core::OpenPlainFile(path, ql::dosfs::kReadWrite, false);
  bool done = false;
  if (handle >= 0) {
    done = ql::dosfs::ChangeSize(handle, length);
    const int error = ql::dosfs::LastError();
    core::ClosePlainFile(handle);
    if (!done) ql::dosfs::SetLastError(error);
  }
  if (done) return;
  char text[200];
  std::snprintf(text, sizeof text, "%s\n %s - %d", core::StringText(4023).c_str(), path.c_str(),
                ql::dosfs::LastError());
  core::hooks::ShowErrorBox(text, kBoxWithoutCaption);
}

bool IsEmptyRecord(int t, std::span<const std::uint8_t> record) {
  static constexpr std::array<std::uint8_t, core::kKeyBufferSize> kEmptyKey{};
  if (t == kComment) {
    if (record.size() < kCommentKeyOffset + kEmptyKey.size()) return true;
    return std::memcmp(record.data() + kCommentKeyOffset, kEmptyKey.data(), kEmptyKey.size()) == 0;
  }
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  const int length = core::BuildKey(t, 1, key, record);
  if (length < 0) return true;
  return std::memcmp(key.data(), kEmptyKey.data(), static_cast<std::size_t>(length)) == 0;
}

int ScanTables(bool skipWords) {
  DatasetHold hold;
  if (hold.Take(true) != 0) return -1;
  BuildLogPaths();

  const winsys::HWND dialog = CreateProgressDialog();
  winsys::SetWindowText(dialog, core::StringText(4011));
  SetProgressText(302, core::StringText(4024));
  SetProgressText(303, core::StringText(4025));
  SetProgressText(304, core::StringText(4026));

  for (std::int16_t slot : State().choice.Slots()) {
    const int t = slot;
    if (!core::IsTableNumber(t)) continue;
    SetProgressText(305, Label(t));
    SetProgressText(306, "");
    if (t == core::kControl || (t == kWords && skipWords)) continue;
    if (ScanTable(t) != 0) return -1;
  }
  hold.Release();
  return 0;
}

}  // namespace ql::rebuild
