// The replies of qlmailrq, written for the XPB mail system to send on.
//
// A reply is an XpbMessage in the mail folder's `snd` folder (text mode, CR LF lines):
//
//   SMF-71
//   From: <the request's TO>
//   To: <the request's FROM>
//   Subject: <the request's SUBJECT> - Reply
//   Attachment: <parcel name>,\n        <parcel name>...      when files are attached
//   \nAttachment-name: <file name>,\n        <file name>...   VIEW and CHECK-OUT only
//   \n<body>
//
// Attached files are copies in the mail folder's `parcel` folder (binary). Every file made
// is named by one counter of the run: seeded with the time in seconds when the first file is
// made, increased before every attempt, the name its value in lower-case hexadecimal ("%lx")
// without an extension; a name that exists is stepped over, so the files of one run never
// share a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailutil/counted_file.h"

namespace ql::mailutil {

struct MailRequest;

class ReplyFiles {
 public:
  // `mailFolder`: ROOT\mail; with `debug`, each attempt prints "Try creating file: %s\n".
  ReplyFiles(std::string mailFolder, bool debug);

  // CreateReplyFile: a new file under the next free counter name in the subfolder (`snd` or
  // `parcel`), opened with the mode text ("w" or "wb"); its name in `name` when given. Any
  // failure but an existing name prints "Error creating file %s.  (%d, %d)\n" on standard
  // output and ends the run with exit code 12.
  CountedFile Create(std::string_view subfolder, std::string_view mode, std::string* name = nullptr);

  const std::string& mailFolder() const { return mailFolder_; }
  bool debug() const { return debug_; }

 private:
  std::string mailFolder_;
  bool debug_;
  std::uint32_t counter_ = 0;
};

// The reply of one request: its file and the files attached to it.
class Reply {
 public:
  Reply(ReplyFiles& files, CountedFile file);

  Stream& stream() { return *file_; }

  // WriteReplyHeader: the first four lines.
  void WriteHeader(const MailRequest& request);

  // AttachFileToReply: copies the file (a DOS path) into `parcel` and names the copy on the
  // reply's Attachment line; the file's own name joins the attachment names. 0, or 200 after
  // "Error opening document." (the file cannot be read) or the copy's failure on `log`; a
  // copy that failed is removed again.
  int AttachFile(std::string_view sourcePath, Stream* log);

  // The Attachment-name line of the names attached so far, then the list is emptied. Nothing
  // when no file was attached.
  void WriteAttachmentNames();

  // Closes the reply: false when writing its rest failed.
  bool Close() { return file_.Close(); }

 private:
  ReplyFiles& files_;
  CountedFile file_;
  bool firstAttachment_ = true;
  std::vector<std::string> attachmentNames_;
};

}  // namespace ql::mailutil
