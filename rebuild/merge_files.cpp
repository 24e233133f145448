/*
 * Takes the profiles, words, postings and request queue of a second copy of the dataset into this
 * one, and keeps this dataset's own profiles as profiles.bak to be read back. MergeFiles::Open
 * checks the second directory, copies its files here under temporary names, and lets Swap rename
 * them into place. It then builds new profile keys and opens the backup. Until Swap::Commit a
 * failure is undone from the files set aside; after it they are gone. ReadBackupAt and ReadBackup
 * then deliver the old profile records.
 */
#include "rebuild/merge_files.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/region_lock.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "core/table_files.h"
#include "core/table_operations.h"
#include "fulltext/posting_files.h"
#include "platform/dosfs/dosfs.h"
#include "rebuild/archive_files.h"

namespace ql::rebuild {
namespace {

constexpr int kBoxWithCaption = 2;
constexpr int kNotCopied = 525;
constexpr int kCannotOpen = 514;
constexpr int kCheckNoOtherProgram = 4028;
constexpr int kSecondEmpty = 4065;
constexpr int kSecondIsThis = 4066;
constexpr int kSecondForeign = 4067;
constexpr std::uint32_t kNextDocumentAt = 500;
constexpr std::uint32_t kHeaderSize = 10;
constexpr int kControlFormatField = 170;
constexpr int kControlDatabaseIdField = 171;

// What is taken over, in the order it is put in place; profiles.dat last.
constexpr std::array<const char*, 7> kTakenOver = {"ps.kdt",       "pwl.kdt",      "words.dat", "words.x01",
                                                   "requests.dat", "requests.x01", "profiles.dat"};

// For the seven files the copies are qlmerge.1 to qlmerge.7 and the old files qlmerge.o1 to
// qlmerge.o7; qlmerge.o8 is left for an earlier profiles.bak.
std::string NewName(std::size_t i) { return "qlmerge." + std::to_string(i + 1); }
std::string OldName(std::size_t i) { return "qlmerge.o" + std::to_string(i + 1); }
std::string OldIndexName(int k) { return "qlmerge.i" + std::to_string(k); }
int ProfileIndexCount() { return core::KeyCount(core::kProfiles); }

bool Exists(const std::string& path) { return dosfs::GetFileAttributes(path).has_value(); }

int Refuse(int stringId, const std::string& directory) {
  const std::string text = core::StringText(stringId) + "\n" + directory;
  core::SetLastErrorText(text);
  core::hooks::ShowErrorBox(text.c_str(), kBoxWithCaption);
  return -1;
}

void ReportOpenError(const char* name, int stringId) { ShowFileFailure(name, stringId); }

// Compares the directories themselves rather than their spelling, so two paths to one place count
// as the same. A path that cannot be resolved counts as different.
bool SameDirectory(const std::string& a, const std::string& b) {
  const auto hostA = dosfs::HostPath(a, true);
  const auto hostB = dosfs::HostPath(b, true);
  if (!hostA || !hostB) return false;
  std::error_code error;
  return std::filesystem::equivalent(*hostA, *hostB, error);
}

// The CONTROL record of another dataset directory, in stored form; empty when unreadable.
std::vector<std::uint8_t> ForeignControlRecord(const std::string& directory) {
  std::vector<std::uint8_t> record(core::RecordLength(core::kControl), 0);
  const int handle = core::OpenPlainFile(directory + "control.dat", dosfs::kRead, false);
  if (handle < 0) return {};
  // The record follows the 10-byte file header. A short read gives an empty result, which the
  // caller refuses.
  const bool read = dosfs::Seek(handle, kHeaderSize, 0) == kHeaderSize &&
                    dosfs::Read(handle, record.data(), static_cast<std::uint32_t>(record.size())) ==
                        static_cast<long>(record.size());
  core::ClosePlainFile(handle);
  if (!read) return {};
  return record;
}

// The second directory must hold a copy of this very dataset.
int CheckSecondDirectory(const std::string& thisDirectory, const std::string& second) {
  if (!Exists(second + "control.dat") || !Exists(second + "profiles.dat")) return Refuse(kSecondEmpty, second);
  if (SameDirectory(thisDirectory, second)) return Refuse(kSecondIsThis, second);
  std::vector<std::uint8_t> control = ForeignControlRecord(second);
  if (control.empty()) return Refuse(kSecondEmpty, second);
  // The record was read in stored form and must be converted before its fields can be compared
  // with this dataset's own control record.
  core::LocaliseRecord(core::kControl, control);
  const auto& own = core::CurrentRequestState().controlRecord;
  if (core::GetFieldNumber(control, kControlFormatField) != core::GetFieldNumber(own, kControlFormatField) ||
      core::GetFieldText(control, kControlDatabaseIdField) != core::GetFieldText(own, kControlDatabaseIdField))
    return Refuse(kSecondForeign, second);
  return 0;
}

// The u32 at offset 500 of the second directory's control.dat, under the lock of its bytes.
bool ReadNextDocument(const std::string& second, std::uint32_t& next) {
  const int handle = core::OpenPlainFile(second + "control.dat", dosfs::kReadWrite, false);
  if (handle < 0) return false;
  std::array<std::uint8_t, 4> bytes{};
  core::LockRegion(handle, kNextDocumentAt, 4);
  const bool read = dosfs::Seek(handle, kNextDocumentAt, 0) == kNextDocumentAt &&
                    dosfs::Read(handle, bytes.data(), 4) == 4;
  // Kept across the unlock and the close, which could replace it, and put back for the caller's
  // error report.
  const int error = dosfs::LastError();
  core::UnlockRegion(handle, kNextDocumentAt, 4);
  core::ClosePlainFile(handle);
  dosfs::SetLastError(error);
  // Set even when the read failed, so the value counts only when the result is true.
  next = core::GetLe32(bytes.data());
  return read;
}

// Gives up the engine's handles so that the files can be renamed or deleted, and so that the next
// opening finds the files then in place.
void CloseTakenOverTables() {
  fulltext::CloseFullTextFiles();
  for (int t : {core::kProfiles, core::kWords, core::kRequests, core::kDocTypes}) core::CloseTableIfLocal(t);
}

// Every key of every copied PROFILES record into new, empty index files. 0 or -1.
int RebuildProfileKeys() {
  core::CloseTableIfLocal(core::kProfiles);
  // The old keys point at record numbers of the old profiles.dat, so new index files are filled
  // from the copied records.
  if (core::CreateIndexFiles(core::kProfiles) != 0) return -1;
  core::OpenTableIfLocal(core::kProfiles, -1);
  core::ClientCursorState& cursor = core::CurrentRequestState().cursor;
  std::vector<std::uint8_t> record(core::RecordLength(core::kProfiles), 0);
  // Record 0 puts the cursor before the first record, where the physical walk begins.
  cursor.currentRecord[core::kProfiles] = 0;
  while (core::SendRecordOp(core::OpNextPhysical, core::kProfiles, record) == 0) {
    const std::uint32_t n = cursor.currentRecord[core::kProfiles];
    if (core::InsertRecordKeys(cursor, core::kProfiles, record, n) != 0) return -1;
  }
  return 0;
}

// The files put in place, and how to take them back out.
class Swap {
 public:
  explicit Swap(const std::string& directory) : directory_(directory) {}

  // Every copy into its place, the old files kept aside, profiles.dat kept as profiles.bak.
  bool Do() {
    const std::string bak = Path("profiles.bak");
    if (Exists(bak)) {
      // An earlier profiles.bak is moved to qlmerge.o8, so that Undo can bring it back.
      if (!dosfs::RenameFile(bak, Path(OldName(kTakenOver.size())))) return Report("profiles.bak");
      oldBakKept_ = true;
    }
    if (!dosfs::RenameFile(Path("profiles.dat"), bak)) return Report("profiles.dat");
    // Each flag is set straight after its rename succeeded. Undo goes by the flags alone and so
    // reverses just the steps that were done.
    profilesKept_ = true;
    for (std::size_t i = 0; i < kTakenOver.size(); ++i) {
      const std::string target = Path(kTakenOver[i]);
      // For profiles.dat nothing is found here, since it has already become profiles.bak; its
      // kept_ flag stays false and Undo restores it separately.
      if (Exists(target)) {
        if (!dosfs::RenameFile(target, Path(OldName(i)))) return Report(kTakenOver[i]);
        kept_[i] = true;
      }
      if (!dosfs::RenameFile(Path(NewName(i)), target)) return Report(kTakenOver[i]);
      placed_[i] = true;
    }
    // The dataset's own keys wait too, until the copied records have theirs.
    for (int k = 1; k <= ProfileIndexCount(); ++k) {
      const std::string name = core::IndexFileName(core::kProfiles, k);
      IndexState& state = indexes_[static_cast<std::size_t>(k)];
      if (!Exists(Path(name))) {
        // Remembered so that Undo deletes the index made later without trying to put an old one
        // back.
        state = IndexState::kAbsent;
      } else if (dosfs::RenameFile(Path(name), Path(OldIndexName(k)))) {
        state = IndexState::kAside;
      } else {
        return Report(name.c_str());
      }
    }
    return true;
  }

  // Back to the files as they were.
  void Undo() {
    // Files still open could block the deletes and renames below.
    CloseTakenOverTables();
    for (int k = 1; k <= ProfileIndexCount(); ++k) {
      IndexState& state = indexes_[static_cast<std::size_t>(k)];
      const std::string index = Path(core::IndexFileName(core::kProfiles, k));
      // An untouched index is still the dataset's own and must not be deleted. In the other two
      // states whatever stands under the name was made after the swap.
      if (state != IndexState::kUntouched) dosfs::DeleteFile(index);
      if (state == IndexState::kAside) dosfs::RenameFile(Path(OldIndexName(k)), index);
      state = IndexState::kUntouched;
    }
    // Goes backwards through the files. The test lowers the unsigned index after comparing it, so
    // the body runs from 6 down to 0 without wrapping.
    for (std::size_t i = kTakenOver.size(); i-- > 0;) {
      if (placed_[i]) dosfs::DeleteFile(Path(kTakenOver[i]));
      if (kept_[i]) dosfs::RenameFile(Path(OldName(i)), Path(kTakenOver[i]));
      placed_[i] = kept_[i] = false;
    }
    // profiles.dat is there again before profiles.bak changes.
    if (profilesKept_ && !Exists(Path("profiles.dat"))) dosfs::RenameFile(Path("profiles.bak"), Path("profiles.dat"));
    // Only possible once profiles.bak has become profiles.dat again; otherwise the earlier backup
    // keeps its temporary name.
    if (oldBakKept_ && !Exists(Path("profiles.bak")))
      dosfs::RenameFile(Path(OldName(kTakenOver.size())), Path("profiles.bak"));
    profilesKept_ = oldBakKept_ = false;
  }

  // The old files are no longer needed.
  void Commit() {
    // The loop includes index 7, the earlier profiles.bak under qlmerge.o8. After this Undo has
    // nothing left to restore from.
    for (std::size_t i = 0; i <= kTakenOver.size(); ++i) dosfs::DeleteFile(Path(OldName(i)));
    for (int k = 1; k <= ProfileIndexCount(); ++k) dosfs::DeleteFile(Path(OldIndexName(k)));
  }

 private:
  std::string Path(const std::string& name) const { return directory_ + name; }
  bool Report(const char* name) {
    ReportOpenError(name, kCheckNoOtherProgram);
    return false;
  }

  std::string directory_;
  std::array<bool, kTakenOver.size()> kept_{};
  std::array<bool, kTakenOver.size()> placed_{};
  bool profilesKept_ = false;
  bool oldBakKept_ = false;
  // PROFILES' index files by number (1 to 3): left alone, kept aside, or not there before.
  enum class IndexState { kUntouched, kAside, kAbsent };
  // Indexed by the key number itself, so slot 0 is not used.
  std::array<IndexState, 4> indexes_{};
};

void DeleteCopies(const std::string& directory) {
  for (std::size_t i = 0; i < kTakenOver.size(); ++i) dosfs::DeleteFile(directory + NewName(i));
}

}  // namespace

void ReportFileError(const std::string& name) { ReportOpenError(name.c_str(), kNotCopied); }

MergeFiles::~MergeFiles() { Close(); }

int MergeFiles::Open(const std::string& thisDirectory, const std::string& second) {
  if (CheckSecondDirectory(thisDirectory, second) != 0) return -1;
  // All copies are complete in this directory before any of its own files is renamed, so a failure
  // here only needs the copies deleted.
  for (std::size_t i = 0; i < kTakenOver.size(); ++i) {
    // A copy that never stored a posting or a word list has no .kdt file: it is taken as empty.
    const std::string source = second + kTakenOver[i];
    const bool store = std::string_view(kTakenOver[i]).ends_with(".kdt");
    if (store && !Exists(source)) {
      const int handle = dosfs::Create(thisDirectory + NewName(i));
      if (handle >= 0 && dosfs::Close(handle)) continue;
    }
    if (core::CopyFileBlocks(source, thisDirectory + NewName(i), true) != 0) {
      ReportFileError(second + kTakenOver[i]);
      DeleteCopies(thisDirectory);
      return -1;
    }
  }
  if (!ReadNextDocument(second, nextDocument_)) {
    ReportOpenError("control.dat", kCannotOpen);
    DeleteCopies(thisDirectory);
    return -1;
  }
  // The tables are closed before the swap, because it renames the files they stand on.
  CloseTakenOverTables();
  Swap swap(thisDirectory);
  if (!swap.Do()) {
    swap.Undo();
    DeleteCopies(thisDirectory);
    return -1;
  }
  if (RebuildProfileKeys() != 0) {
    ReportOpenError("profiles.dat", kCheckNoOtherProgram);
    // No copies need deleting here: a completed swap has renamed them all into place, and Undo
    // deletes them there.
    swap.Undo();
    return -1;
  }
  backup_ = core::OpenPlainFile(thisDirectory + "profiles.bak", dosfs::kReadWrite, false);
  // Leaves the file at the first record, so that ReadBackup can be called at once to read from the
  // start.
  if (backup_ < 0 || dosfs::Seek(backup_, kHeaderSize, 0) != kHeaderSize) {
    ReportOpenError("profiles.bak", kCannotOpen);
    // The backup handle must be closed first, because Undo renames profiles.bak back to
    // profiles.dat.
    Close();
    swap.Undo();
    return -1;
  }
  swap.Commit();
  if (fulltext::OpenPostingFile() < 0) return -1;
  core::OpenTableIfLocal(core::kProfiles, -1);
  return 0;
}

// May be called more than once, as the destructor calls it too; the handle is set to -1 so that it
// is closed only once.
void MergeFiles::Close() {
  fulltext::ClosePostingFile();
  core::CloseTableIfLocal(core::kProfiles);
  core::CloseTableIfLocal(core::kDocTypes);
  if (backup_ >= 0) core::ClosePlainFile(backup_);
  backup_ = -1;
}

bool MergeFiles::ReadBackupAt(std::uint32_t index, std::vector<std::uint8_t>& record) {
  // The index counts from 0: index 0 lies at offset 10 and index 2 at 10 plus two record lengths.
  // The sum is made in 64 bits. Afterwards the file stands behind the record, so ReadBackup goes
  // on with the next one.
  const long long at = kHeaderSize + static_cast<long long>(index) * core::RecordLength(core::kProfiles);
  if (backup_ < 0 || dosfs::Seek(backup_, at, 0) != at) return false;
  return ReadBackup(record);
}

// Reads at the current file position and moves it on by one record. False means no backup is open
// or less than a whole record was left, and the buffer is then not to be used.
bool MergeFiles::ReadBackup(std::vector<std::uint8_t>& record) {
  record.assign(core::RecordLength(core::kProfiles), 0);
  if (backup_ < 0) return false;
  const long got = dosfs::Read(backup_, record.data(), static_cast<std::uint32_t>(record.size()));
  if (got != static_cast<long>(record.size())) return false;
  // A record that begins with four FF bytes is handed over in stored form and still counts as
  // read, so a caller must look at those bytes before using its fields.
  if (core::GetLe32(record.data()) != 0xFFFFFFFFu) core::LocaliseRecord(core::kProfiles, record);
  return true;
}

}  // namespace ql::rebuild
