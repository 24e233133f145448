// One mailed request as qlmailrq reads it: the sender, the mailbox's own address and the
// subject from the header, and from the body a command with its argument words and an
// optional dataset scope.
//
// The body language: a line whose first word (any case) is a keyword starts a section, the
// rest of the line being its first text: SCOPE the scope (dataset codes, group names or the
// word for all datasets), SEARCH, VIEW, CHECK-OUT and CHECK-IN the arguments, each also
// setting the command (a later keyword overrides an earlier one). Any other line extends
// the current section, the arguments before any keyword. Lines are joined with a blank;
// the part of a line longer than a read is joined without one. The scope keeps at most 255
// characters and 16 words, the arguments 1023 characters and 64 words; what does not fit
// is left out a whole word at a time, so no word is ever cut into another one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ql::mailutil {

class SenderMap;
class Stream;
struct MailLine;

enum class MailCommand : int {
  kScope = 0,
  kSearch = 1,
  kView = 2,
  kCheckIn = 3,
  kCheckOut = 4,
  kNone = 6,
};

// "SCOPE", "SEARCH", "VIEW", "CHECK-IN", "CHECK-OUT", or "No Command Given".
const char* MailCommandName(MailCommand command);

inline constexpr std::size_t kMailHeaderValueLength = 80;
inline constexpr std::size_t kScopeTextLength = 255;
inline constexpr std::size_t kArgumentTextLength = 1023;
inline constexpr std::size_t kScopeWordCount = 16;
inline constexpr std::size_t kArgumentWordCount = 64;

struct MailRequest {
  std::string sender;          // the FROM value, at most 80 characters
  std::string userCode;        // the sender's user code (stored form)
  bool senderIsUser = false;   // the user code names a user of the home dataset
  std::string mailboxAddress;  // the TO value
  std::string subject;
  std::string messagePath;
  std::string scopeText;
  std::string argumentText;
  std::vector<std::string> scopeWords;
  std::vector<std::string> argumentWords;
  MailCommand command = MailCommand::kNone;
  bool hasAttachments = false;
};

// Reads a request from the lines of its message. The FROM line is mapped to a user code
// (checked against the open dataset's users; the map logs on `log`).
class MailRequestReader {
 public:
  MailRequestReader(MailRequest& request, SenderMap& senders, Stream* log);

  // The line step of ReadMailMessage: 0.
  int AddLine(const MailLine& line);
  // Cuts the texts to their sizes and splits them into words.
  void Finish();

 private:
  enum class Section { kNone, kScope, kArguments };
  void AddText(Section section, std::string_view text, bool joined);

  MailRequest& request_;
  SenderMap& senders_;
  Stream* log_;
  Section section_ = Section::kNone;
  bool previousCut_ = false;
};

// The text cut to at most `size` characters without cutting a word, trailing blanks removed.
std::string CutAtWord(std::string_view text, std::size_t size);
// The text's words (split at white space), at most `count`.
std::vector<std::string> SplitWords(std::string_view text, std::size_t count);

}  // namespace ql::mailutil
