/*
 * Carries one mailed request from its message file to a finished reply. ProcessMailRequest reads
 * the message into a request, ExecuteRequest creates the reply and picks the command, and the
 * command walks the selected documents of each dataset in the scope. SEARCH writes its list
 * straight into the reply, while VIEW and CHECK-OUT gather theirs in a temporary body file. The
 * AttachmentUse that comes back decides which incoming attachments are deleted afterwards, so
 * deletion must wait until the command is done.
 */
#include "mailutil/mail_requests.h"

#include <algorithm>
#include <vector>

#include "core/record_fields.h"
#include "mailutil/check_in_request.h"
#include "mailutil/check_out_in.h"
#include "mailutil/document_attach.h"
#include "mailutil/document_selection.h"
#include "mailutil/file_helpers.h"
#include "mailutil/log.h"
#include "mailutil/mail_message.h"
#include "mailutil/mail_request.h"
#include "mailutil/program_end.h"
#include "mailutil/record_layout.h"
#include "mailutil/reply_files.h"
#include "mailutil/request_run.h"
#include "mailutil/request_scope.h"
#include "mailutil/result_codes.h"
#include "mailutil/session.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr const char* kBodyFileName = "mailrq.tmp";

// The rest of the sentence that opens a reply: the scope, when the request gave one.
void WriteRequestSentenceEnd(Stream& out, const MailRequest& request) {
  if (!request.scopeText.empty()) out.Print(" using search scope \"%s\"", request.scopeText.c_str());
  out.Write(",\nI have located the following document(s):\n");
}

// The parcel folder is derived from the message path, so request.messagePath must be set before a
// command runs.
SelectionContext SelectionFor(const MailRequest& request, Stream& log) {
  return {request.userCode, IncomingParcelFolderOf(request.messagePath), &log};
}

void Search(RequestRun& run, const MailRequest& request, Reply& reply) {
  Stream& out = reply.stream();
  out.Print("\nBased on your search for \"%s\"", request.argumentText.c_str());
  WriteRequestSentenceEnd(out, request);
  const SelectionContext selection = SelectionFor(request, out);
  ForEachScopeDataset(run, request, out, [&] {
    ForEachSelectedDocument(
        request.argumentWords,
        [&](std::span<std::uint8_t> profile) { return WriteListEntry(0, profile, {}, &out, &out); },
        select_filter::kForSearch, selection);
  });
}

// VIEW and CHECK-OUT: each document listed, checked out for CHECK-OUT, and its file sent.
void SendDocuments(RequestRun& run, const MailRequest& request, Reply& reply) {
  const bool checkOut = request.command == MailCommand::kCheckOut;
  // The list goes into a temporary file because the attachment names are complete only after the
  // last document, yet are written to the reply ahead of the list.
  ReplyBody body(run);
  Stream& out = body.stream();
  out.Print("\n\nBased on your request to %s \"%s\"", MailCommandName(request.command), request.argumentText.c_str());
  WriteRequestSentenceEnd(out, request);
  const SelectionContext selection = SelectionFor(request, out);
  AttachContext attach{reply, &out, request.userCode, request.command};
  ForEachScopeDataset(run, request, out, [&] {
    ForEachSelectedDocument(
        request.argumentWords,
        [&](std::span<std::uint8_t> profile) {
          WriteListEntry(0, profile, {}, &out, &out);
          if (!checkOut) {
            AttachDocument(profile, attach);
            return 0;
          }
          // Copied before the check-out, which gets the profile writable, so that ReleaseCheckOut
          // is given the record as it was.
          const std::vector<std::uint8_t> original(profile.begin(), profile.end());
          // A document that cannot be checked out is still listed, but its file is not sent.
          if (CheckOutDocument(profile, request.userCode, &out) != kResultOk) return 0;
          // A document checked out to a sender who never got its file stays free, also when
          // the run has to end because no parcel file could be made.
          int attached = kResultFail;
          try {
            attached = AttachDocument(profile, attach);
          } catch (const ProgramEnd&) {
            ReleaseCheckOut(original, &out);
            throw;
          }
          if (attached != kResultOk && ReleaseCheckOut(original, &out) == kResultOk)
            LogMessage(&out, "     Document %lu not checked out.",
                       static_cast<unsigned long>(core::GetFieldNumber(profile, profile_field::kDocumentNumber)));
          return 0;
        },
        checkOut ? select_filter::kForCheckOut : select_filter::kForSearch, selection);
  });
  reply.WriteAttachmentNames();
  body.CopyInto(reply);
}

}  // namespace

// C:\TMP becomes C:\TMP\mailrq.tmp, but C: becomes C:mailrq.tmp, since a backslash there would
// mean the root of the drive instead of its current directory. The name is fixed, so two bodies in
// the same directory must not be in work at once.
ReplyBody::ReplyBody(const RequestRun& run) {
  path_ = run.options.temporaryDirectory;
  if (!path_.empty() && path_.back() != '\\' && path_.back() != '/' && path_.back() != ':') path_ += '\\';
  path_ += kBodyFileName;
  file_ = CountedFile(path_, "w", "Temporary", kReportFatal, &Stream::StandardError());
}

Stream& ReplyBody::stream() { return *file_; }

void ReplyBody::CopyInto(Reply& reply) {
  Stream* log = &Stream::StandardOutput();
  // Writing has to end before the file is opened again, or buffered text could be absent from the
  // copy. A failed close is logged and the copy still made. A reference taken from stream()
  // earlier must not be used from here on.
  if (!file_.Close()) LogMessage(log, "Error writing to %s", path_.c_str());
  file_ = CountedFile(path_, "r", "Temporary", kReportFatal, &Stream::StandardError());
  CopyStream(*file_, reply.stream(), log);
  file_.Close();
  RemoveFile(path_);
}

AttachmentUse ExecuteRequest(RequestRun& run, MailRequest& request, Stream& message) {
  // Created before the sender and the command are checked, so that a refusal has a reply to go
  // into.
  Reply reply(run.replies, run.replies.Create(kSendFolder, "w"));
  reply.WriteHeader(request);
  if (run.options.debug) Stream::StandardOutput().Print("Command: %s\n", MailCommandName(request.command));
  // Starts out as taken with nothing kept, so SEARCH, VIEW and CHECK-OUT also give up the
  // attachments that came with their message; CHECK-IN replaces the value with its own.
  AttachmentUse use;
  if (!request.senderIsUser) {
    reply.stream().Print("\n\nERROR:  The sender %s is not a user of this dataset.\n", request.sender.c_str());
    use.taken = false;
  } else {
    switch (request.command) {
      case MailCommand::kSearch:
        Search(run, request, reply);
        break;
      case MailCommand::kView:
      case MailCommand::kCheckOut:
        SendDocuments(run, request, reply);
        break;
      case MailCommand::kCheckIn:
        use = CheckInAttachments(run, request, message, reply);
        break;
      // Reached with kNone: AddLine does not store SCOPE as a command.
      default:
        reply.stream().Print("\n\nERROR:  Unable to interpret command. \"%s\"\n", request.argumentText.c_str());
        use.taken = false;
        break;
    }
  }
  if (!reply.Close()) LogMessage(&Stream::StandardOutput(), "Error writing to %s", reply.stream().name().c_str());
  // A check-in that changed datasets comes home once its reply is complete.
  ReturnToHomeDataset(run.session, &Stream::StandardOutput());
  return use;
}

int ProcessMailRequest(RequestRun& run, const std::string& messagePath) {
  Stream* log = &Stream::StandardOutput();
  if (run.options.showStatus) ShowStatus(0, "Process: %s", messagePath.c_str());
  CountedFile message(messagePath, "r", "Mail Message", kReportOnStream, log);
  if (!message) return kResultOk;
  MailRequest request;
  request.messagePath = messagePath;
  MailRequestReader reader(request, run.senders, log);
  ReadMailMessage(*message, [&](const MailLine& line) { return reader.AddLine(line); });
  reader.Finish();
  // A ProgramEnd thrown in here skips the deletions below, so the message file stays in the
  // mailbox.
  const AttachmentUse use = ExecuteRequest(run, request, *message);
  if (request.hasAttachments && run.options.deleteProcessed) {
    // Rewinds and reads the message a second time, which is why it is still open here.
    ForEachAttachment(*message, messagePath, [&](const AttachmentFile& file) {
      // An empty path marks a name that is not plain; there is nothing in the parcel folder to
      // delete or report for it.
      if (file.path.empty()) return 0;
      // Kept files are matched by their exact path text, so the kept list must hold paths built
      // the same way as file.path.
      if (use.taken && std::find(use.kept.begin(), use.kept.end(), file.path) == use.kept.end()) {
        RemoveFile(file.path);
      } else {
        LogMessage(log, "Attachment %s of %s is kept.", file.path.c_str(), messagePath.c_str());
      }
      return 0;
    });
  }
  // Closed first, as an open file may resist deletion. The message itself goes even when some of
  // its attachments are kept.
  message.Close();
  if (run.options.deleteProcessed) RemoveFile(messagePath);
  return kResultOk;
}

}  // namespace ql::mailutil
