/*
 * Builds a request out of message lines: header values are stored as they arrive, and body lines
 * go into the scope text or the argument text, depending on the last keyword seen. The reader
 * carries the current section and whether the previous body line was cut from one call to the
 * next, so the lines must come in message order. Finish has to follow the last line, because only
 * there are the texts trimmed to size and the word lists filled.
 */
#include "mailutil/mail_request.h"

#include <array>

#include "mailutil/file_helpers.h"
#include "mailutil/library_text.h"
#include "mailutil/mail_message.h"
#include "mailutil/result_codes.h"
#include "mailutil/sender_map.h"

namespace ql::mailutil {
namespace {

struct Keyword {
  std::string_view word;
  MailCommand command;
};
// Each word is a whole string literal, so its data() ends in a NUL and MailCommandName can return
// it as a C string.
constexpr std::array<Keyword, 5> kKeywords{{{"SCOPE", MailCommand::kScope},
                                            {"SEARCH", MailCommand::kSearch},
                                            {"VIEW", MailCommand::kView},
                                            {"CHECK-IN", MailCommand::kCheckIn},
                                            {"CHECK-OUT", MailCommand::kCheckOut}}};

std::string HeaderValue(std::string_view value) { return std::string(value.substr(0, kMailHeaderValueLength)); }

}  // namespace

const char* MailCommandName(MailCommand command) {
  for (const Keyword& keyword : kKeywords)
    if (keyword.command == command) return keyword.word.data();
  return "No Command Given";
}

// "AB CD" cut to 4 backs up from the D to the blank and gives "AB"; cut to 2 it gives "AB" as
// well, because the blank at index 2 shows that the word is whole. A first word longer than the
// size leaves an empty text.
std::string CutAtWord(std::string_view text, std::size_t size) {
  if (text.size() > size) {
    // The character after the cut tells whether the last word kept is whole.
    std::size_t end = size;
    if (!IsBlankChar(text[end]))
      while (end > 0 && !IsBlankChar(text[end - 1])) --end;
    text = text.substr(0, end);
  }
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> SplitWords(std::string_view text, std::size_t count) {
  std::vector<std::string> words;
  for (std::size_t at = 0; words.size() < count;) {
    while (at < text.size() && IsBlankChar(text[at])) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !IsBlankChar(text[end])) ++end;
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

MailRequestReader::MailRequestReader(MailRequest& request, SenderMap& senders, Stream* log)
    : request_(request), senders_(senders), log_(log) {}

void MailRequestReader::AddText(Section section, std::string_view text, bool joined) {
  std::string& target = section == Section::kScope ? request_.scopeText : request_.argumentText;
  const std::size_t size = section == Section::kScope ? kScopeTextLength : kArgumentTextLength;
  // One character beyond the size is enough to tell where Finish cuts.
  if (target.size() > size || text.empty()) return;
  if (!target.empty() && !joined) target += ' ';
  // When the scope already holds 255 characters, the blank is the 256th and the room left is 0;
  // CutAtWord then finds that blank at the cut and keeps all 255.
  target.append(text.substr(0, size + 1 - std::min(target.size(), size + 1)));
}

int MailRequestReader::AddLine(const MailLine& line) {
  if (line.header) {
    if (line.key == "FROM") {
      request_.sender = HeaderValue(line.value);
      request_.senderIsUser = MapMailSender(senders_, request_.sender, request_.userCode, log_) == kResultOk;
    } else if (line.key == "TO") {
      request_.mailboxAddress = HeaderValue(line.value);
    } else if (line.key == "SUBJECT") {
      request_.subject = HeaderValue(line.value);
    } else if (line.key == "ATTACHMENT") {
      request_.hasAttachments = true;
    }
    return kResultOk;
  }
  const bool continued = previousCut_;
  previousCut_ = line.cut;
  // Handled before the keyword test, so a keyword that happens to start the remainder opens no
  // section.
  if (continued) {
    // The rest of a line longer than a read: it goes on the word it stopped in.
    AddText(section_ == Section::kNone ? Section::kArguments : section_, line.value, true);
    return kResultOk;
  }
  const std::string_view rest = SkipBlanks(line.value);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlankChar(rest[end])) ++end;
  const std::string first = UpperText(rest.substr(0, end));
  for (const Keyword& keyword : kKeywords) {
    if (first != keyword.word) continue;
    section_ = keyword.command == MailCommand::kScope ? Section::kScope : Section::kArguments;
    // SCOPE does not touch the command, so a message with nothing but a scope keeps kNone. Text
    // gathered under an earlier command stays: "SEARCH A" followed by "VIEW B" is a VIEW with the
    // arguments "A B".
    if (keyword.command != MailCommand::kScope) request_.command = keyword.command;
    AddText(section_, SkipBlanks(rest.substr(end)), false);
    return kResultOk;
  }
  AddText(section_ == Section::kNone ? Section::kArguments : section_, line.value, false);
  return kResultOk;
}

void MailRequestReader::Finish() {
  // The words are split from the trimmed texts, so a word dropped at the size limit does not turn
  // up in the lists either.
  request_.scopeText = CutAtWord(request_.scopeText, kScopeTextLength);
  request_.argumentText = CutAtWord(request_.argumentText, kArgumentTextLength);
  request_.scopeWords = SplitWords(request_.scopeText, kScopeWordCount);
  request_.argumentWords = SplitWords(request_.argumentText, kArgumentWordCount);
}

}  // namespace ql::mailutil
