// Sending a document's file with a reply (VIEW and CHECK-OUT), and the activity record of
// the view or check-out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "mailutil/mail_request.h"

namespace ql::mailutil {

class Reply;
class Stream;

struct AttachContext {
  Reply& reply;
  Stream* body;  // the reply's body, where the messages go
  std::string userCode;
  MailCommand command;
};

// AttachDocument: the document's location is connected and its directory resolved by the
// file-access event 2 (the profile's directory and file name as arguments), the file
// attached to the reply, the location released (event 5); then the activity is recorded.
// 0, or 200 after "  Error getting document.  Document %lu not attached." (with "Error
// getting document path." and the code first when the directory could not be had).
int AttachDocument(std::span<const std::uint8_t> profile, AttachContext& context);

// AddViewActivity: with the CONTROL record's activity switch for views (0x0002) or
// check-outs (0x0008) the text of string 3714 or 3730 is recorded for the document, its
// current version and the sender.
void AddViewActivity(std::span<const std::uint8_t> profile, AttachContext& context);

}  // namespace ql::mailutil
