// Reading an XPB message file (an XpbMessage) line by line, and the ATTACHMENT lists of its
// header.
//
// A message is header lines "KEY: value" up to the first empty line, then body lines; the
// empty line belongs to neither part (a message whose first line is empty has no header).
// The key is the text before the first colon (the whole line when it has none) without its
// leading digits and trailing white space, upper-cased and cut to 80 characters; the value
// is the text after the colon without its leading white space. A header line that begins
// with white space continues the one before: it is delivered again under that key. Lines
// are read with at most 511 characters; the rest of a longer line comes as the next line:
// in the header under the same key (so no text inside a header value can pose as a header
// of its own), in the body as another body line. Lines may end in CR LF or LF.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ql::mailutil {

class Stream;

inline constexpr std::size_t kMailLineSize = 512;  // 511 characters
inline constexpr std::size_t kMailKeyLength = 80;

struct MailLine {
  bool header = false;    // a header line (key and value) or a body line (value only)
  std::string_view key;   // header lines; "" for a continuation before any key line
  std::string_view value;
  bool cut = false;       // the line was longer than 511 characters; its rest comes next
};

// Called for each line; a non-zero result stops the reading and is returned.
using MailLineStep = std::function<int(const MailLine&)>;

// Reads the message from its start: 0 at the end of the file, or the first non-zero result
// of the step.
int ReadMailMessage(Stream& message, const MailLineStep& step);

// True for a plain file name: no drive, no "\" or "/", not "." or "..", no control
// characters, no blank but trailing ones. Only such names are taken from an ATTACHMENT list.
bool IsPlainFileName(std::string_view name);

// The attachment folder of a message's mailbox: ROOT\mail\users\USER\iparcel for a message
// in ROOT\mail\users\USER\APP.
std::string IncomingParcelFolderOf(std::string_view messagePath);

struct AttachmentFile {
  std::string name;  // as the ATTACHMENT list gives it
  // ROOT\mail\users\USER\iparcel\NAME, or empty when the name is not a plain file name (the
  // caller refuses it: the file is never looked for outside iparcel).
  std::string path;
};
using AttachmentStep = std::function<int(const AttachmentFile&)>;

// Walks the attachments of the first group of consecutive ATTACHMENT header lines (lists
// split at commas, leading white space of each item skipped, empty items left out), in their
// order: 0 when the message has an ATTACHMENT line, 512 when it has none, or the first
// non-zero result of the step, which stops the walk.
int ForEachAttachment(Stream& message, std::string_view messagePath, const AttachmentStep& step);

}  // namespace ql::mailutil
