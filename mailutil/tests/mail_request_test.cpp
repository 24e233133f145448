// Reading a request from its message's body: sections, commands, the texts' and word lists'
// limits, and the document words of a check-in.
#include "mailutil/mail_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailutil/check_in_request.h"
#include "mailutil/mail_message.h"
#include "mailutil/sender_map.h"

namespace ql::mailutil::testing {
namespace {

using Words = std::vector<std::string>;

// The request a body makes; a line ending in "+" was cut by the reader, its rest follows.
MailRequest RequestOf(const std::vector<std::string>& body) {
  MailRequest request;
  SenderMap senders("C:\\QLMAILRQ.EXE", nullptr);
  MailRequestReader reader(request, senders, nullptr);
  for (const std::string& text : body) {
    MailLine line;
    line.cut = !text.empty() && text.back() == '+';
    const std::string value = line.cut ? text.substr(0, text.size() - 1) : text;
    line.value = value;
    reader.AddLine(line);
  }
  reader.Finish();
  return request;
}

TEST(MailRequestBody, KeywordsStartSectionsAndOtherLinesExtendTheCurrentOne) {
  struct Case {
    std::vector<std::string> body;
    MailCommand command;
    std::string scope;
    std::string arguments;
  } cases[] = {
      {{"SEARCH (budget)"}, MailCommand::kSearch, "", "(budget)"},
      {{"scope SALES", "  Search (budget", "and plan)"}, MailCommand::kSearch, "SALES", "(budget and plan)"},
      {{"12 14", "VIEW 15", "CHECK-OUT 16"}, MailCommand::kCheckOut, "", "12 14 15 16"},
      {{"SCOPE ALL", "MARKETING"}, MailCommand::kNone, "ALL MARKETING", ""},
      {{"please send 12"}, MailCommand::kNone, "", "please send 12"},
      {{"VIEWS 12"}, MailCommand::kNone, "", "VIEWS 12"},
      {{"CHECK-IN", "101 (SALES) 202"}, MailCommand::kCheckIn, "", "101 (SALES) 202"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body[0]);
    const MailRequest request = RequestOf(c.body);
    EXPECT_EQ(request.command, c.command);
    EXPECT_EQ(request.scopeText, c.scope);
    EXPECT_EQ(request.argumentText, c.arguments);
  }
  EXPECT_STREQ(MailCommandName(MailCommand::kCheckOut), "CHECK-OUT");
  EXPECT_STREQ(MailCommandName(MailCommand::kNone), "No Command Given");
}

TEST(MailRequestBody, LimitsLeaveOutWholeWordsAndACutLineGoesOnInItsWord) {
  std::string seventy, twenty;
  for (int i = 1; i <= 70; ++i) seventy += std::to_string(i) + " ";
  for (int i = 1; i <= 20; ++i) twenty += "D" + std::to_string(i) + " ";
  const MailRequest listed = RequestOf({"SCOPE " + twenty, "VIEW " + seventy});
  ASSERT_EQ(listed.argumentWords.size(), 64u);
  EXPECT_EQ(listed.argumentWords.back(), "64");
  ASSERT_EQ(listed.scopeWords.size(), 16u);
  EXPECT_EQ(listed.scopeWords.back(), "D16");

  // 1020 characters, then a number that would be cut to "12": it is left out whole.
  const MailRequest full = RequestOf({"VIEW " + std::string(1019, 'x') + " 12345 7"});
  EXPECT_EQ(full.argumentText, std::string(1019, 'x'));
  EXPECT_EQ(full.argumentWords.size(), 1u);

  // A line longer than a read arrives in two pieces: the number it split stays one word.
  const MailRequest joined = RequestOf({"VIEW 1 123+", "45 6"});
  EXPECT_EQ(joined.argumentWords, (Words{"1", "12345", "6"}));
  // A split word that no longer fits is left out rather than kept in part.
  const MailRequest cutOff = RequestOf({"VIEW " + std::string(1018, 'x') + " 123+", "456"});
  EXPECT_EQ(cutOff.argumentWords, (Words{std::string(1018, 'x')}));
}

TEST(MailRequestBody, CheckInDocumentWordsAreDecimalNumbersOnly) {
  struct Case {
    std::string word;
    std::uint32_t number;
  } cases[] = {{"101", 101}, {"99999999", 99999999}, {"100000000", 0}, {"0", 0}, {"12a", 0}, {"-4", 0},
               {"", 0},      {"00000042", 42},       {"4294967297", 0}};
  for (const Case& c : cases) EXPECT_EQ(DocumentWordNumber(c.word), c.number) << c.word;
}

}  // namespace
}  // namespace ql::mailutil::testing
