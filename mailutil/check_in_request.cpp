/*
 * Answers a check-in request by walking two lists side by side: the message's attachments and the
 * words of its arguments. Each attachment uses up the next document word and is checked in,
 * returned with the reply or noted as kept. The position in the words and the state of the dataset
 * live in one object for the whole request, so attachments must be handled in message order.
 * Everything reported goes to a body stream that is copied into the reply at the end.
 */
#include "mailutil/check_in_request.h"

#include <ctime>
#include <string>
#include <vector>

#include "mailutil/check_out_in.h"
#include "mailutil/document_selection.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/mail_message.h"
#include "mailutil/mail_request.h"
#include "mailutil/reply_files.h"
#include "mailutil/request_run.h"
#include "mailutil/result_codes.h"
#include "mailutil/session.h"
#include "mailutil/stream.h"
#include "platform/clock/clock.h"

namespace ql::mailutil {
namespace {

constexpr std::uint32_t kLastDocumentNumber = 99999999;

// Only kDocument comes with a document number; after the other two the attachment is sent back.
enum class Pairing { kDocument = 0, kNoDocument = 1, kDatasetUnavailable = 2 };

// The walk over the argument words, one document word per attachment.
class CheckIn {
 public:
  CheckIn(RequestRun& run, const MailRequest& request, Reply& reply, Stream& body)
      : run_(run), request_(request), reply_(reply), body_(body) {}

  // NextCheckInDocument.
  Pairing NextDocument(std::uint32_t& document) {
    const std::vector<std::string>& words = request_.argumentWords;
    // One call may pass several dataset words, but it stops at the first document word, so each
    // attachment uses up at most one of those.
    while (position_ < words.size()) {
      const std::string& word = words[position_];
      if (word[0] == '(') {
        ++position_;
        // "(ABC)" has its closing bracket at 4, so 3 characters from position 1 are taken, giving
        // ABC; without a closing bracket the rest of the word is the name.
        ChangeTo(word.substr(1, word.find(')') == std::string::npos ? std::string::npos : word.find(')') - 1));
        continue;
      }
      // Position 0 is seen here only when the first word is not a dataset word; otherwise ChangeTo
      // writes the heading for the dataset it names.
      if (position_ == 0) {
        body_.Print("\nDataset: %s\n\n", ToDisplayText(run_.homeName).c_str());
        WriteListHeader(&body_, &body_);
      }
      // The word is used up even when it turns out to be invalid, so the next attachment still
      // pairs with its own word.
      ++position_;
      const std::uint32_t number = DocumentWordNumber(word);
      if (number == 0) {
        LogMessage(&body_, "Document number %s is invalid.", word.c_str());
        LogMessage(&body_, "Please identify the document number.");
        return Pairing::kNoDocument;
      }
      if (unavailable_) {
        LogMessage(&body_, "     Document %lu not checked in.", static_cast<unsigned long>(number));
        return Pairing::kDatasetUnavailable;
      }
      document = number;
      return Pairing::kDocument;
    }
    LogMessage(&body_, "Your email contained an attachment for which no document ID was given.");
    LogMessage(&body_, "Please identify both the document and the attachment.");
    return Pairing::kNoDocument;
  }

  // One attachment: checked in, else sent back; kept when neither could be done.
  void Attachment(const AttachmentFile& file, AttachmentUse& use) {
    std::uint32_t document = 0;
    // Pairing comes before the check of the path, so that a refused attachment also uses up its
    // word and those after it do not shift to the wrong document.
    const Pairing pairing = NextDocument(document);
    if (file.path.empty()) {
      // Only a file of the mailbox's attachment folder is ever read.
      LogMessage(&body_, "Attachment %s refused: it is not a file name of the attachment folder.", file.name.c_str());
      return;
    }
    if (pairing == Pairing::kDocument && CheckInFile(document, file.path)) return;
    LogMessage(&body_, "Document could not be checked in, returned in attachment.");
    // A file is noted as kept only when both the check-in and the return failed, since the mailbox
    // then holds the sender's only copy known to this request.
    if (reply_.AttachFile(file.path, &body_) != kResultOk) use.kept.push_back(file.path);
  }

  // The words no attachment took.
  void ListLeftOverWords() {
    const std::vector<std::string>& words = request_.argumentWords;
    if (position_ >= words.size()) return;
    body_.Write("Your email referenced a document(s) without a corresponding attachment.\n");
    for (std::size_t i = position_; i < words.size(); ++i) body_.Print("%s ", words[i].c_str());
    body_.Write("\nPlease identify both the document and the attachment.\n");
  }

 private:
  void ChangeTo(const std::string& name) {
    // Every change starts from the home dataset, so an earlier change is undone first.
    if (changed_) ReturnToHomeDataset(run_.session, &body_);
    const std::string stored = ToStoredText(name);
    body_.Print("\nDataset: %s\n\n", name.c_str());
    changed_ = true;
    if (ChangeDataset(run_.session, stored, run_.session.paths.dataPath, &body_) != kResultOk) {
      char when[32] = {};
      const std::tm now = clock::LocalTime();
      std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", &now);
      body_.Print("Dataset %s was not available on %s", name.c_str(), when);
      // Stays set until a later dataset word succeeds. Until then valid document words are
      // reported as not checked in, so a number is not applied to a document of another dataset.
      unavailable_ = true;
      return;
    }
    WriteListHeader(&body_, &body_);
    unavailable_ = false;
  }

  // The document must be one the sender may change; the check-in itself tells why it
  // refuses one that is not checked out to the sender.
  bool CheckInFile(std::uint32_t document, const std::string& path) {
    const SelectionContext selection{request_.userCode, IncomingParcelFolderOf(request_.messagePath), &body_};
    bool checkedIn = false;
    // The number goes through the ordinary selection as a list of one word; leading zeros are gone
    // by now, so 00000007 is looked up as 7.
    const std::vector<std::string> word{std::to_string(document)};
    const int selected = ForEachSelectedDocument(
        word,
        [&](std::span<std::uint8_t> profile) {
          WriteListEntry(0, profile, {}, &body_, &body_);
          // The outcome is carried out through checkedIn, because the callback returns 0 whether
          // or not the check-in worked.
          checkedIn = CheckInDocument(profile, request_.userCode, path, &body_) == kResultOk;
          return 0;
        },
        select_filter::kForCheckIn, selection);
    // When nothing was selected, CheckInDocument never ran and gave no reason, so the line is
    // written here.
    if (selected == kResultNothingFound)
      LogMessage(&body_, "     Document %lu not checked in.", static_cast<unsigned long>(document));
    return checkedIn;
  }

  RequestRun& run_;
  const MailRequest& request_;
  Reply& reply_;
  Stream& body_;
  std::size_t position_ = 0;
  bool changed_ = false;
  bool unavailable_ = false;
};

}  // namespace

std::uint32_t DocumentWordNumber(std::string_view word) {
  // At most 8 digits reach stoul, so it can neither throw nor overflow. Zero written as digits
  // also gives 0 and so counts as invalid.
  if (word.empty() || word.size() > 8 || word.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(std::string(word)));
  return number <= kLastDocumentNumber ? number : 0;
}

AttachmentUse CheckInAttachments(RequestRun& run, const MailRequest& request, Stream& message, Reply& reply) {
  ReplyBody body(run);
  Stream& out = body.stream();
  out.Print("\n\nBased on your request to %s \"%s\",\n", MailCommandName(request.command),
            request.argumentText.c_str());
  out.Write("I have checked in the following document(s):\n");
  CheckIn checkIn(run, request, reply, out);
  AttachmentUse use;
  ForEachAttachment(message, request.messagePath, [&](const AttachmentFile& file) {
    checkIn.Attachment(file, use);
    return 0;
  });
  // Has to follow the walk over the attachments, as only then is it known which words are left.
  checkIn.ListLeftOverWords();
  body.CopyInto(reply);
  return use;
}

}  // namespace ql::mailutil
