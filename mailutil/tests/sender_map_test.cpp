// A sender's address mapped to a user code through XPB_USER.CFG, and the code checked
// against USERS.
#include <gtest/gtest.h>

#include "mailutil/result_codes.h"
#include "mailutil/sender_map.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

// Each pattern goes through LoadedPatternOf first, so the cases test matching on the loaded form
// and not on the raw text of a configuration line.
TEST(MailUserPatterns, PiecesFindTheUserCodeOrNothing) {
  struct Case {
    const char* pattern;
    const char* address;
    const char* code;  // null: no match
  } cases[] = {
      {"*@%U%.ABC", "JOE@MARY.ABC", "MARY"},
      {"%U%@*", "JOE@MARY.ABC", "JOE"},
      {"MAIL:%U%/*", "MAIL:JSMITH/SALES", "JSMITH"},
      {"MAIL:%U%", "MAIL:JSMITH", "JSMITH"},   // the code runs to the end
      {"MAIL:%U%", "POST:JSMITH", nullptr},    // the first piece must begin the address
      {"*@%U%.ABC", "JOE@MARY.XYZ", nullptr},  // the last piece fails
      {"*@SALES", "JOE@SALES", nullptr},       // no user-code mark
      {"%U%@", "@SALES", nullptr},             // an empty code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto code = MatchMailUserPattern(c.address, LoadedPatternOf(c.pattern));
    if (c.code == nullptr) {
      // The code is dereferenced just for the failure message, which is built when there is an
      // unexpected match and so a value to show.
      EXPECT_FALSE(code) << *code;
    } else {
      // A missing match compares as "none" and fails the case, where dereferencing an empty
      // optional would be undefined.
      EXPECT_EQ(code.value_or("none"), c.code);
    }
  }
}

using SenderMapping = MailutilTest;

TEST_F(SenderMapping, AtMostFivePatternsAreInEffectAndInvalidLinesAreLogged) {
  OpenDataDataset();
  WriteFile("bin/xpb_user.cfg",
            "nothing here\r\n"     // slot 0, logged
            "*@%u%.one\r\n"        // slots 1-2
            "*@%U%.TWO\n"          // 3-4
            "*@%U%.THREE\n"        // 5-6
            "*@%U%.FOUR\n"         // 7-8
            "*@%U%.FIVE\n"         // 9
            "*@%U%.SIX\n");        // beyond slot 9: not read
  auto log = Stream::Open("Q:\\MAP.LOG", "w");
  SenderMap map("Q:\\BIN\\QLMAILRQ", log.get());
  // Address and pattern are both in lower case here, yet the code comes back in upper case.
  EXPECT_EQ(map.Map("joe@mary.one"), "MARY");
  EXPECT_EQ(map.Map("joe@ann.four"), "ANN");
  EXPECT_EQ(map.Map("joe@sue.five"), "SUE");
  // The sixth pattern would have given MAX. As it is not in effect, the part before the @ is used,
  // which gives JOE.
  EXPECT_EQ(map.Map("joe@max.six"), "JOE");
  // Without an @ the whole address becomes the code.
  EXPECT_EQ(map.Map("plain"), "PLAIN");
  log->Close();
  EXPECT_EQ(ReadFile("map.log"), "Invalid line in the Q:\\BIN\\XPB_USER.CFG file.  Line: NOTHING HERE\r\n");

  // No configuration file lies beside this program path, so the address that gave MARY above now
  // falls back to JOE; the null log is accepted.
  SenderMap withoutFile("Q:\\OTHER\\QLMAILRQ", nullptr);
  EXPECT_EQ(withoutFile.Map("joe@mary.one"), "JOE");
}

TEST_F(SenderMapping, TheMappedCodeMustNameAUser) {
  const std::string dataPath = MakeDataset("DATA", "DATA1");
  AddWithTool("DATA", "USERS", {"55=JOE"});
  AddWithTool("DATA", "USERS", {"55=JONATHAN"});
  ASSERT_EQ(Open(dataPath), 0) << ErrorText();
  auto log = Stream::Open("Q:\\SENDER.LOG", "w");
  SenderMap map("Q:\\BIN\\QLMAILRQ", log.get());
  std::string code;
  EXPECT_EQ(MapMailSender(map, "joe@sales", code, log.get()), kResultOk);
  EXPECT_EQ(code, "JOE");
  EXPECT_EQ(MapMailSender(map, "jonathan.smith@sales", code, log.get()), kResultOk) << "cut to 8";
  EXPECT_EQ(code, "JONATHAN");
  // The code is set even when the user is unknown, so the caller and the log line can both name
  // EVE.
  EXPECT_EQ(MapMailSender(map, "eve@outside", code, log.get()), kResultFail);
  EXPECT_EQ(code, "EVE");
  log->Close();
  EXPECT_EQ(ReadFile("sender.log"), "The sender eve@outside is not a user of this dataset (user code EVE).\r\n");
}

}  // namespace
}  // namespace ql::mailutil::testing
