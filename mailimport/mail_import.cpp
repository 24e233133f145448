/*
 * Turns mail files into documents one at a time, taking back a message's documents when a later
 * step fails. ScanMailDirectory fills the run state, then the mailbox walk hands each path to
 * ImportMessage. A MessageImport settles sender and attachments first, fills the profile from
 * headers and directives next, and only then inserts the message document and one document per
 * attachment. Each number made goes on a list that Abandon works through backwards. The run state
 * has to be filled first, because the sender map is dereferenced without a test.
 */
#include "mailimport/mail_import.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailimport/document_insert.h"
#include "mailimport/import_options.h"
#include "mailimport/profile_fields.h"
#include "mailutil/counted_file.h"
#include "mailutil/dates.h"
#include "mailutil/file_helpers.h"
#include "mailutil/format.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/mail_message.h"
#include "mailutil/mailbox.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/sender_map.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"

namespace ql::mailimport {
namespace {

using namespace mailutil;
namespace pf = profile_field;
using Record = std::vector<std::uint8_t>;

constexpr const char* kBodyCopyName = "mailin.tmp";
constexpr const char* kHeaderDatePicture = "DD-MMM-YY";
// One less than the size of the "name" row in the profile field table, which counts the
// terminating NUL.
constexpr std::size_t kNameLength = 70;

Stream* Log() { return &Stream::StandardOutput(); }

// What the run keeps from message to message.
struct RunState {
  // Empty until ScanMailDirectory loads it; optional because the map needs its constructor
  // arguments.
  std::optional<SenderMap> senders;
  std::string bodyCopyPath;
};

RunState& Run() {
  static RunState state;
  return state;
}

bool IsKey(const MailLine& line, std::string_view key) { return line.header && line.key == key; }

// One message's import.
class MessageImport {
 public:
  MessageImport(const std::string& path, Stream& message) : path_(path), message_(message), profile_(kProfileSize, 0) {}
  // Covers an exit that bypasses Import's own cleanup. After a normal return the list is already
  // empty and this does nothing.
  ~MessageImport() { Abandon(); }
  // A copy would hold the same list of numbers, and its destructor would take the documents back a
  // second time.
  MessageImport(const MessageImport&) = delete;
  MessageImport& operator=(const MessageImport&) = delete;

  // 0 when the message was imported whole; 200 when nothing of it stays (logged).
  int Import() {
    // The order matters: the first two steps make no document, so a refusal there leaves nothing
    // to take back, and the parts need the number that the message document was given.
    if (!CheckSenderAndAttachments() || !BuildProfile() || !InsertMessageDocument() || !InsertParts()) {
      Abandon();
      LogMessage(Log(), "Unable to import file %s.", path_.c_str());
      return kResultFail;
    }
    // Forgetting the numbers is what makes the documents stay; otherwise the destructor would
    // remove them.
    made_.clear();
    return kResultOk;
  }

  // The attachment files to delete with the message.
  const std::vector<AttachmentFile>& attachments() const { return attachments_; }

 private:
  bool CheckSenderAndAttachments() {
    std::optional<std::string> from;
    ReadMailMessage(message_, [&](const MailLine& line) {
      if (!line.header) return 1;
      // Only the first FROM counts, so a later one cannot change who the sender is.
      if (IsKey(line, "FROM") && !from) from = std::string(line.value);
      return 0;
    });
    if (from) {
      // A FROM line that does not map refuses the message even when /user was given; /user only
      // stands in for a missing FROM.
      if (MapMailSender(*Run().senders, *from, sender_, Log()) != kResultOk) return false;
    } else if (Options().userCode.empty()) {
      LogMessage(Log(), "The message %s names no sender (FROM) and no /user was given.", path_.c_str());
      return false;
    }
    // Collected even with /na, because an imported message's attachment files are deleted along
    // with it.
    ForEachAttachment(message_, path_, [&](const AttachmentFile& file) {
      attachments_.push_back(file);
      return 0;
    });
    for (const AttachmentFile& file : attachments_) {
      // An empty path marks a refused name. With /na it is logged but does not refuse the message,
      // and missing files are not looked for.
      if (file.path.empty()) {
        LogMessage(Log(), "Attachment %s refused: only plain file names in %s are taken.", file.name.c_str(),
                   kIncomingParcelFolder);
        if (Options().importAttachments != 0) return false;
      } else if (Options().importAttachments != 0 && !FileExists(file.path)) {
        LogMessage(Log(), "Attachment file %s not found.", file.path.c_str());
        return false;
      }
    }
    return true;
  }

  bool BuildProfile() {
    const ImportOptions& options = Options();
    // /user picks whose screen defaults are used, even though a FROM line later replaces the
    // creator with the sender.
    InitProfile(profile_, {}, options.userCode.empty() ? sender_ : options.userCode, kInitWithoutNumber, Log());
    // The screen's defaults carry no number of this document.
    core::PutFieldNumber(profile_, pf::kDocumentNumber, 0);
    // The command line's codes go in before the message is read, so a directive such as
    // %%application=...%% overrides /app.
    core::PutFieldText(profile_, pf::kDocumentType, options.documentType);
    if (!options.application.empty()) core::PutFieldText(profile_, pf::kApplication, options.application);
    if (!options.security.empty()) core::PutFieldText(profile_, pf::kSecurity, options.security);
    if (options.bodyOnly != 0) bodyCopy_ = CountedFile(Run().bodyCopyPath, "w", "Temporary File", kReportFatal, Log());
    ReadMailMessage(message_, [this](const MailLine& line) { return ImportHeaderLine(line); });
    // Closed here so that the copy is complete on disk before InsertDocument reads it as the
    // source; a failed close refuses the message.
    if (bodyCopy_ && !bodyCopy_.Close()) {
      LogMessage(Log(), "Error writing to %s", Run().bodyCopyPath.c_str());
      refused_ = true;
    }
    return !refused_;
  }

  // Answers 0 even after a refusal, so one pass reports each bad directive in the message.
  int ImportHeaderLine(const MailLine& line) {
    if (!line.header) {
      ImportBodyLine(line);
      return 0;
    }
    if (line.key == "FROM") {
      if (!sender_.empty()) {
        core::PutFieldText(profile_, pf::kCreator, sender_);
        core::PutFieldText(profile_, pf::kAuthor, sender_);
      }
    } else if (line.key == "SUBJECT") {
      // A folded or cut subject comes again under its key: the first line holds its start.
      if (!std::exchange(subjectSeen_, true))
        core::PutFieldText(profile_, pf::kName, std::string(line.value.substr(0, kNameLength)));
    } else if (line.key == "DATE") {
      // The first DATE line decides, even if it cannot be read; a later one is not tried.
      if (std::exchange(dateSeen_, true)) return 0;
      // Keeps the text before the first blank: "12-MAR-97 10:15" gives "12-MAR-97". Without a
      // blank, find answers npos and the whole value is taken.
      const std::string date(line.value.substr(0, line.value.find(' ')));
      if (Options().debug != 0) Stream::StandardOutput().Print("Date is: %s\n", date.c_str());
      std::uint32_t packed = 0;
      // A date that does not fit the picture is no error: the creation date set by InitProfile
      // stays.
      if (ParseDatePicture(packed, date, kHeaderDatePicture) == kResultOk)
        core::PutFieldNumber(profile_, pf::kDateCreated, packed);
    }
    return 0;
  }

  void ImportBodyLine(const MailLine& line) {
    const std::optional<Directive> directive = FindDirective(line.value);
    if (directive) {
      // An unknown name is reported and passed over; a field the mail may not set, or a value
      // its field refuses, refuses the message.
      const int field = FindField(directive->name, kMailDirectiveMask, Log());
      // FindField answers -1 both for an unknown name and for a field closed to mail. The second
      // lookup, with mask 0 and no log, tells them apart: a name found now exists but is closed,
      // which refuses the message.
      if (field >= 0 ? PackField(profile_, field, directive->value, Log()) != kResultOk
                     : FindField(directive->name, 0, nullptr) >= 0)
        refused_ = true;
    }
    // Without /nh there is no copy to write, and the directives have already taken effect. With
    // it, the directive is cut out and the text on both sides stays, so a line holding only a
    // directive becomes an empty line.
    if (!bodyCopy_) return;
    // A line longer than a read arrives in pieces: only its last piece ends the line.
    bool written = directive ? bodyCopy_->Write(directive->before) && bodyCopy_->Write(directive->after)
                             : bodyCopy_->Write(line.value);
    if (!line.cut) written = bodyCopy_->Write("\n") && written;
    // The flag limits the log to one line per message, however many writes fail.
    if (!written && !writeFailed_) {
      writeFailed_ = true;
      LogMessage(Log(), "Error writing to %s", Run().bodyCopyPath.c_str());
      refused_ = true;
    }
  }

  bool InsertMessageDocument() {
    const std::string& source = Options().bodyOnly != 0 ? Run().bodyCopyPath : path_;
    // Only a failure stops here; a warning (100) still leaves a document, whose number must be
    // listed for Abandon. No flag asks for the source to be removed, so the mail file is still
    // there if the message is refused later.
    if (InsertDocument(profile_, source, {}, 0, Log()) == kResultFail) return false;
    made_.push_back(core::GetFieldNumber(profile_, pf::kDocumentNumber));
    return true;
  }

  bool InsertParts() {
    if (Options().importAttachments == 0) return true;
    int part = 0;
    for (const AttachmentFile& file : attachments_) {
      if (Options().debug != 0) Stream::StandardOutput().Print("  InsAttach() %s\n", file.name.c_str());
      if (!ImportParcel(file, ++part)) return false;
    }
    return true;
  }

  // Adds one attachment as a document and joins it to the message's group. The number is listed
  // before the grouping, so that a failed grouping takes this document back too.
  bool ImportParcel(const AttachmentFile& file, int part) {
    if (Options().showStatus != 0) ShowStatus(0, "Attach: %s", file.path.c_str());
    const std::uint32_t message = core::GetFieldNumber(profile_, pf::kDocumentNumber);
    // A copy, so that each part's name is built from the message's own: "Plan" gives "Plan - Part
    // 1", then "Plan - Part 2".
    Record profile = profile_;
    const std::string name = FormatText("%s - Part %d", core::GetFieldText(profile_, pf::kName).c_str(), part);
    core::PutFieldText(profile, pf::kName, name.substr(0, kNameLength));
    // The copy still carries the message document's number; zero makes InsertDocument draw a new
    // one.
    core::PutFieldNumber(profile, pf::kDocumentNumber, 0);
    if (InsertDocument(profile, file.path, {}, 0, Log()) == kResultFail) {
      LogMessage(Log(), "Error inserting attachment file %s", file.path.c_str());
      return false;
    }
    const std::uint32_t number = core::GetFieldNumber(profile, pf::kDocumentNumber);
    made_.push_back(number);
    if (CompoundDocuments(message, number, kCompoundUnderFirst, Log()) == kResultFail) {
      LogMessage(Log(), "Error compounding attachment file %s", file.path.c_str());
      return false;
    }
    return true;
  }

  // Takes back the documents made so far, the last first.
  void Abandon() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      const unsigned long number = *it;
      const int removed = dos::RemoveImportedDocument(*it);
      // The profile is gone and only its file remains, so this is logged and the loop goes on to
      // the remaining documents.
      if (removed == 1) {
        LogMessage(Log(), "The file of document %lu could not be deleted.", number);
      } else if (removed != 0) {
        LogMessage(Log(), "Document %lu made from %s could not be taken back.", number, path_.c_str());
        LogErrorCode(removed, Log());
      }
    }
    made_.clear();
  }

  // A reference, like the stream below: the caller's path and open file must outlive this object.
  const std::string& path_;
  Stream& message_;
  Record profile_;
  std::string sender_;  // the sender's user code, stored form; empty without a FROM line
  std::vector<AttachmentFile> attachments_;
  std::vector<std::uint32_t> made_;
  CountedFile bodyCopy_;
  bool subjectSeen_ = false;
  bool dateSeen_ = false;
  bool writeFailed_ = false;
  bool refused_ = false;
};

void DeleteImportedFiles(const std::string& path, const std::vector<AttachmentFile>& attachments) {
  // The documents already stand at this point, so a file that cannot be deleted is logged and
  // changes no result.
  if (RemoveFile(path) != kResultOk) LogMessage(Log(), "Unable to delete message %s.", path.c_str());
  for (const AttachmentFile& file : attachments)
    if (!file.path.empty()) RemoveFile(file.path);
}

}  // namespace

ImportOptions& Options() {
  static ImportOptions options;
  return options;
}

// Takes the first directive of a line. In "a %%name=Plan%% b" the marks are at 2, 8 and 13, giving
// "a ", "name", "Plan" and " b". If any mark is missing there is no directive. The parts are views
// into the line and last only as long as it does.
std::optional<Directive> FindDirective(std::string_view line) {
  const std::size_t open = line.find("%%");
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t equals = line.find('=', open + 2);
  if (equals == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find("%%", equals + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return Directive{line.substr(0, open), line.substr(open + 2, equals - open - 2),
                   line.substr(equals + 1, close - equals - 1), line.substr(close + 2)};
}

int ImportMessage(const std::string& path) {
  const ImportOptions& options = Options();
  if (options.showStatus != 0) ShowStatus(0, "Import: %s", path.c_str());
  CountedFile message(path, "r", "Mail Message", kReportOnStream, Log());
  if (!message) return kResultOk;
  MessageImport import(path, *message);
  const bool imported = import.Import() == kResultOk;
  // Closed before the deletion below, which removes this same file.
  message.Close();
  if (options.bodyOnly != 0) RemoveFile(Run().bodyCopyPath);
  if (imported && options.deleteImported != 0) DeleteImportedFiles(path, import.attachments());
  return kResultOk;
}

// Reads arguments[0] to arguments[3], so the caller must pass at least four.
int ScanMailDirectory(std::span<const std::string> arguments) {
  RunState& run = Run();
  run.senders.emplace(arguments[0], Log());
  std::string directory;
  if (NormaliseDirectory(directory, Options().temporaryDirectory, Log()) != kResultOk)
    directory = Options().temporaryDirectory;
  // "C:\TMP" becomes "C:\TMP\"; an empty directory stays empty, which leaves the bare file name
  // and so the current directory.
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  run.bodyCopyPath = directory + kBodyCopyName;
  const XpbFolders folders = XpbFoldersOf(arguments[1], arguments[2], arguments[3]);
  return ScanMailbox(folders, Options().debug != 0, ImportMessage);
}

}  // namespace ql::mailimport
