// The requests of one mailbox run: each message is read, its command carried out against
// the dataset or datasets named, the reply written into `snd` with its attachments in
// `parcel`, and then (unless /nodel) the message and the attachments it used are deleted.
//
// The commands: SEARCH lists the documents its words select; VIEW lists them and sends
// their files; CHECK-OUT also marks them checked out by the sender; CHECK-IN puts each
// attachment back as the file of the document its word names. A message without a command
// is answered "ERROR:  Unable to interpret command." and one from a sender who is no user of
// the home dataset is answered with that and not carried out.
#pragma once

#include <string>
#include <vector>

#include "mailutil/counted_file.h"

namespace ql::mailutil {

struct MailRequest;
struct RequestRun;
class Reply;
class Stream;

// What became of the incoming attachments of a request: whether the command took them (a
// message without a command, or refused, leaves them where they are) and, of those it took,
// the ones it could neither check in nor send back (they stay too).
struct AttachmentUse {
  bool taken = true;
  std::vector<std::string> kept;  // their paths
};

// ProcessMailRequest: one message file (an absolute DOS path). With /stat the status line
// shows "Process: %s"; a message that cannot be opened is reported and stays. 0.
int ProcessMailRequest(RequestRun& run, const std::string& messagePath);

// ExecuteRequest: the reply of a read request, its command carried out.
AttachmentUse ExecuteRequest(RequestRun& run, MailRequest& request, Stream& message);

// The body file of a reply being put together: TDIR\mailrq.tmp, opened for writing (a
// failure ends the run: exit code 2), then copied behind the reply's header and deleted.
class ReplyBody {
 public:
  explicit ReplyBody(const RequestRun& run);
  Stream& stream();
  // Copies the body behind what the reply holds and deletes it.
  void CopyInto(Reply& reply);

 private:
  std::string path_;
  CountedFile file_;
};

}  // namespace ql::mailutil
