/*
 * Writes a document's profile to a text file and hands that file to the document's integration.
 * WriteProfileExportFile asks event 7 first and goes on only when that answers -1. It then creates
 * a temporary file, fills it from the application's export template, stamps and closes it, and
 * passes its name to event 32. The temporary name joins the time and a sequence number in a
 * directory that only the current user can write. Names are kept in ANSI here and converted to OEM
 * at each dosfs call.
 */
#include "storage/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/byte_order.h"
#include "core/char_case.h"
#include "core/code_pages.h"
#include "core/hooks.h"
#include "core/localised_words.h"
#include "core/normalise_path.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "storage/context_items.h"
#include "storage/document_events.h"
#include "storage/storage_services.h"

namespace ql::storage {
namespace {

inline constexpr std::size_t kWorkstationTempDirectory = 128;
inline constexpr std::size_t kWorkstationTempLength = 67;
inline constexpr int kExportNotCreated = 742;
inline constexpr std::size_t kAppExportLetter = 175;
inline constexpr std::size_t kAppExportTemplate = 177;
inline constexpr std::size_t kAppExportTemplateLength = 129;
inline constexpr int kMaxNameAttempts = 1000;

// The text ends at its first zero or at the full field length. A record too short for the whole
// field gives an empty text, not a partial one.
std::string FixedText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  if (record.size() < offset + length) return {};
  const char* p = reinterpret_cast<const char*>(record.data() + offset);
  return std::string(p, strnlen(p, length));
}

// The directory a temporary file may go into: the given one when only we can write it, else
// our private sub-directory of it. Empty when neither is safe.
std::string PrivateDirectory(const std::string& dosDirectory) {
  const auto host = dosfs::HostPath(core::AnsiToOem(dosDirectory), true);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  // Mode 0755 owned by this user passes; a shared 0777 directory does not and leads to the
  // sub-directory.
  if (st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return dosDirectory;
  const std::string name = "ql" + std::to_string(::geteuid());
  const std::string hostSub = *host + "/" + name;
  ::mkdir(hostSub.c_str(), 0700);
  // The result of mkdir is not needed, as the directory may remain from an earlier run; this check
  // decides. lstat does not follow a link, so a link in its place is refused, as is a directory
  // with any group or other permission.
  struct stat sub {};
  if (::lstat(hostSub.c_str(), &sub) != 0 || !S_ISDIR(sub.st_mode) || sub.st_uid != ::geteuid() ||
      (sub.st_mode & 077) != 0)
    return {};
  // The given directory must already end in its separator: "C:\TEMP\" and user 1000 give
  // "C:\TEMP\ql1000\".
  return dosDirectory + name + "\\";
}

// Lets the template expander write straight to an open DOS handle. The handle stays the caller's
// to close, and a short write counts as failure.
class HandleSink final : public TemplateExportSink {
 public:
  explicit HandleSink(int handle) : handle_(handle) {}
  bool Write(std::string_view text) override {
    return dosfs::Write(handle_, text.data(), static_cast<std::uint32_t>(text.size())) ==
           static_cast<long>(text.size());
  }

 private:
  int handle_;
};

}  // namespace

// Digits come lowest first and are inserted at the front: 46 leaves 10 ("a"), then 1, giving "1a".
// The loop runs at least once, so 0 gives "0".
std::string Base36(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  return out;
}

// Returns the name of an empty file that already exists and is closed, so the caller must delete
// it when it is not used. An empty name means that none could be created.
std::string MakeTempFileName() {
  const std::string time = Base36(static_cast<std::uint64_t>(clock::WallSeconds()));
  std::uint8_t workstation[ctx::kWorkstationSize] = {};
  Services().GetContextItem(ctx::kWorkstation, workstation);
  const std::string stored = FixedText(workstation, kWorkstationTempDirectory, kWorkstationTempLength);
  std::string directory;
  if (core::NormalisePath(stored, directory) != 0) directory = stored;
  // A workstation's directory is kept without its last backslash (its true name).
  if (!directory.empty() && directory.back() != '\\' && directory.back() != ':') directory += '\\';
  directory = PrivateDirectory(directory);
  if (directory.empty()) return {};
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    int sequence = Services().NextFileSequence();
    // Without a sequence number the attempt count takes its place, so that each retry still tries
    // another name.
    if (sequence < 0) sequence = attempt;
    const std::string name = directory + time + "." + std::to_string(sequence);
    const auto host = dosfs::HostPath(core::AnsiToOem(name), false);
    if (!host) return {};
    // O_EXCL makes the test and the creation one step, so two processes cannot get the same name.
    // A name in use moves on to the next number; any other error ends the search.
    const int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

bool SetExportFileStamp(int dosHandle) {
  return dosfs::SetFileTime(dosHandle, {kExportStampDate, kExportStampTime});
}

int WaitForKeyOrTimeout(int seconds) {
  const std::int64_t start = clock::WallSeconds();
  for (;;) {
    // Input is tested before the time, so a key already waiting is returned even with a timeout of
    // 0.
    if (core::hooks::IsInputPending()) return core::hooks::ReadMenuKey();
    if (clock::WallSeconds() - start >= seconds) return 0;
    clock::SleepMs(20);
  }
}

// Returns 0 when the application does not export, -1 once event 32 has succeeded, -2 after a
// failure shown here and 742 when no file could be opened. Other answers of event 7 are passed on.
int WriteProfileExportFile(std::span<const std::uint8_t> profile, std::uint16_t version,
                           std::span<const std::uint8_t> application) {
  if (application.size() <= kAppExportLetter ||
      core::UpperChar(static_cast<char>(application[kAppExportLetter])) != core::YesLetter())
    return 0;
  // The events below overwrite this process-wide buffer; the destructor puts the caller's contents
  // back on every return path.
  const auto saved = IntegrationCommandBuffer();
  struct Restore {
    std::array<char, kIntegrationCommandSize> saved;
    ~Restore() { IntegrationCommandBuffer() = saved; }
  } restore{saved};
  const std::uint32_t document = profile.size() >= 4 ? core::GetLe32(profile.data()) : 0;

  const int info = RunDocumentEvent(7, document, version, {});
  // Event 7 shows no box for -2, so it is shown here.
  if (info == -2) {
    Services().ShowErrorBox(Services().LastErrorText(), 7);
    return -2;
  }
  if (info != -1) return info;

  const std::string name = MakeTempFileName();
  const int handle = name.empty() ? -1 : dosfs::Open(core::AnsiToOem(name), dosfs::kReadWrite);
  if (handle < 0) {
    // MakeTempFileName has already created the file, so a failed open must remove it.
    if (!name.empty()) dosfs::DeleteFile(core::AnsiToOem(name));
    const std::string text = Services().GetString(kExportNotCreated).substr(0, 200);
    Services().SetLastErrorText(text);
    Services().ShowErrorBox(text, 2);
    return kExportNotCreated;
  }
  // Paired with the -1 after the close; a return added between them would leave the count raised.
  Services().ReserveFileHandle(1);
  std::uint8_t hostMode[ctx::kHostModeSize] = {};
  Services().GetContextItem(ctx::kHostMode, hostMode);
  std::string text;
  int expanded = 0;
  HandleSink sink(handle);
  // In any other host mode the text stays empty and expanded stays 0, so an empty file is stamped
  // and moved.
  if (hostMode[0] == 0 && hostMode[1] == 0) {
    TemplateRequest request;
    const std::string templateText = FixedText(application, kAppExportTemplate, kAppExportTemplateLength);
    request.templateText = templateText;
    request.outputSize = 512;
    request.profiles = profile;
    request.application = application;
    request.callType = TemplateCallType::kExport;
    request.exportFile = &sink;
    expanded = ExpandTemplate(request, text);
  }
  // The returned text follows whatever the expander wrote through the sink. The stamp comes after
  // the last write, which would otherwise change the file's time.
  bool ok = expanded == 0 && sink.Write(text) && SetExportFileStamp(handle);
  // Close stands first so that it runs even when an earlier step failed.
  ok = dosfs::Close(handle) && ok;
  Services().ReserveFileHandle(-1);
  if (!ok) {
    // A half-made export file is never moved beside the document.
    dosfs::DeleteFile(core::AnsiToOem(name));
    Services().ShowErrorBox(Services().LastErrorText(), 7);
    return -2;
  }

  // The backslash stays with the directory: "C:\TEMP\1a.7" splits into "C:\TEMP\" and "1a.7".
  const auto cut = name.rfind('\\');
  EventArguments move;
  move.firstDirectory = name.substr(0, cut + 1);
  move.firstFile = name.substr(cut + 1);
  move.direction = 1;
  DocumentEventArea area;
  area.record = &move;
  // The final true makes the event pass the move record although a document is given; without it
  // the command would not receive the file's name.
  if (RunDocumentEvent(32, document, version, area, {}, true) != 0) {
    dosfs::DeleteFile(core::AnsiToOem(name));
    Services().ShowErrorBox(Services().LastErrorText(), 7);
    return -2;
  }
  return -1;
}

}  // namespace ql::storage
