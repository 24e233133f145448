// Importing the messages of an XPB mailbox: every message becomes a new document whose file
// is the message (with /nh only its body, copied to mailin.tmp in the temporary directory),
// whose profile is built from the creator's screen defaults, the command line's codes, the
// FROM, SUBJECT and DATE header lines and the body's %%field=value%% directives; each file
// its first ATTACHMENT lines list (from the mailbox's iparcel folder) becomes a further
// document, "NAME - Part N", in the message document's compound group.
//
// The import of one message is all or nothing. A message is refused before anything is
// made when its sender (the first FROM line, mapped through XPB_USER.CFG) is no user of the
// dataset, when it has no sender and no /user was given, when a directive names a field the
// mail may not set or gives a value its field refuses (a directive of an unknown name is
// reported and passed over), or when an attachment is not a plain
// name in iparcel or is missing; a failure after a document was made takes back every
// document made for the message (profiles, files, compound links and queued texts). A
// refused message and its attachments stay where they are and the log says why; an imported
// one and its attachments are deleted unless /nodel was given.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ql::mailimport {

// The mailbox step: the positional arguments (the XPB root, the mail user name, the
// application name) name the mailbox, whose message files are imported one by one. The
// mailbox walk's result (512 when it held no message).
int ScanMailDirectory(std::span<const std::string> arguments);

// Imports one message file (an absolute DOS path): 0, also when the message was refused.
int ImportMessage(const std::string& path);

// A body line's directive: "%%", a field name, "=", a value, "%%", with the text around it.
struct Directive {
  std::string_view before;
  std::string_view name;
  std::string_view value;
  std::string_view after;
};
std::optional<Directive> FindDirective(std::string_view line);

}  // namespace ql::mailimport
