/*
 * Makes reply files and the copies attached to them. ReplyFiles names files from one running
 * counter, and Reply writes one request's answer into the file it was handed. The reply is written
 * straight through, so calls must follow the order of its lines: WriteHeader, AttachFile for each
 * file, WriteAttachmentNames, then the body on stream(). A copy is named on the reply only after
 * it has been closed without error.
 */
#include "mailutil/reply_files.h"

#include <cstdio>

#include "mailutil/file_helpers.h"
#include "mailutil/log.h"
#include "mailutil/mail_request.h"
#include "mailutil/mailbox.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {

ReplyFiles::ReplyFiles(std::string mailFolder, bool debug) : mailFolder_(std::move(mailFolder)), debug_(debug) {}

CountedFile ReplyFiles::Create(std::string_view subfolder, std::string_view mode, std::string* name) {
  if (counter_ == 0) counter_ = static_cast<std::uint32_t>(clock::WallSeconds());
  // The "x" makes the open fail on an existing file, so testing for a name and taking it are one
  // step.
  const std::string exclusive = std::string(mode) + "x";
  Stream& out = Stream::StandardOutput();
  for (;;) {
    ++counter_;
    // Eight hexadecimal digits of a 32-bit counter and the final zero byte.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(counter_));
    const std::string path = mailFolder_ + "\\" + std::string(subfolder) + "\\" + hex;
    if (debug_) out.Print("Try creating file: %s\n", path.c_str());
    CountedFile file(path, exclusive, "", 0, nullptr);
    if (file) {
      if (name != nullptr) *name = hex;
      return file;
    }
    const int error = dosfs::LastError();
    if (error == dosfs::kErrFileExists) continue;
    out.Print("Error creating file %s.  (%d, %d)\n", path.c_str(), -1, error);
    EndProgram(kExitReplyFile);
  }
}

Reply::Reply(ReplyFiles& files, CountedFile file) : files_(files), file_(std::move(file)) {}

void Reply::WriteHeader(const MailRequest& request) {
  Stream& reply = stream();
  reply.Write("SMF-71\n");
  reply.Print("From: %s\n", request.mailboxAddress.c_str());
  reply.Print("To: %s\n", request.sender.c_str());
  reply.Print("Subject: %s - Reply\n", request.subject.c_str());
}

int Reply::AttachFile(std::string_view sourcePath, Stream* log) {
  if (files_.debug()) Stream::StandardOutput().Print("\nAttach file %s\n", std::string(sourcePath).c_str());
  CountedFile source(sourcePath, "rb", "", 0, nullptr);
  if (!source) {
    LogMessage(log, "Error opening document.");
    return kResultFail;
  }
  std::string name;
  CountedFile parcel = files_.Create(kParcelFolder, "wb", &name);
  // Kept now because the name is still needed after Close, for the message and the removal.
  const std::string parcelPath = parcel->name();
  bool copied = CopyStream(*source, *parcel, log) == kResultOk;
  source.Close();
  // The copy is closed even when copying failed, but a close error is logged only if CopyStream
  // succeeded.
  if (!parcel.Close() && copied) {
    LogMessage(log, "Error writing to %s", parcelPath.c_str());
    copied = false;
  }
  // A copy the reply does not name is not left for the mail system to send.
  if (!copied) {
    RemoveFile(parcelPath);
    return kResultFail;
  }
  // The line is left open for a further ",\n" name; the "\n" that starts the Attachment-name line
  // ends it.
  stream().Print(firstAttachment_ ? "Attachment: %s" : ",\n        %s", name.c_str());
  firstAttachment_ = false;
  attachmentNames_.push_back(GetPathFileName(sourcePath));
  return kResultOk;
}

void Reply::WriteAttachmentNames() {
  for (std::size_t i = 0; i < attachmentNames_.size(); ++i)
    stream().Print(i == 0 ? "\nAttachment-name: %s" : ",\n        %s", attachmentNames_[i].c_str());
  attachmentNames_.clear();
}

}  // namespace ql::mailutil
