// The CHECK-IN command: each attachment of the message, in the order its ATTACHMENT lines
// list them, pairs with the next document word of the arguments and is checked in as that
// document's file. A word "(CODE)" changes the dataset for the words after it; an attachment
// without a usable document word, or one that cannot be checked in, is sent back with the
// reply. Words left over are listed in the reply.
#pragma once

#include <cstdint>

#include "mailutil/mail_requests.h"

namespace ql::mailutil {

class Reply;
class Stream;

// The reply's body is put together in the temporary directory and copied behind its
// header. The attachments it could neither check in nor send back are kept.
AttachmentUse CheckInAttachments(RequestRun& run, const MailRequest& request, Stream& message, Reply& reply);

// The document word of an argument: 1 to 99,999,999 written in decimal digits only, else 0.
std::uint32_t DocumentWordNumber(std::string_view word);

}  // namespace ql::mailutil
