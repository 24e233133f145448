// Whole runs of a utility built on the framework (qlutest): banner, switches, response files,
// the status line and the log, the exit prompt, fatal ends, start-up and shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

// Centres in 79 columns, rounding the indent down: the 31 characters of the banner's first line
// get (79 - 31) / 2 = 24 blanks. The text must not exceed 79 characters, since the subtraction is
// unsigned and would wrap.
std::string Centred(const std::string& text) { return std::string((79 - text.size()) / 2, ' ') + text; }

// Version code 410 is shown as 4.1 and build 7 as 07.
const std::string kBanner = "\n" + Centred("Quillon QLUTEST  Version 4.1-07") + "\n" +
                            Centred("(C) Quillon.  All rights reserved.") + "\n";

using UtilityRun = MailutilTest;

TEST_F(UtilityRun, BannerSwitchesAndPositionalWordsThenOneShutdown) {
  // A value may follow "-" as well as "=", and a slash inside a word starts another switch, so
  // /Tdir=c:\tmp/stat sets two. The second /tag replaces the first, and after "//" the word /x
  // counts as positional. The inverted /nodel is not given, hence delete=1.
  const auto run = RunUtility({"/user-jsmith", "/Tdir=c:\\tmp/stat", "/tag=1", "show", "a", "/TAG=2", "//", "/x"});
  EXPECT_EQ(run.exitCode, 0) << run.error;
  EXPECT_EQ(run.output, kBanner +
                            "positional 1: show\npositional 2: a\npositional 3: /x\n"
                            "data= user=JSMITH tdir=c:\\tmp tag=2 stat=1 delete=1 debug=0\n"
                            "shut down\n");
  const auto defaults = RunUtility({"/nodel", "/user=jsmith", "show"});
  EXPECT_NE(defaults.output.find("user=JSMITH tdir= tag= stat=0 delete=0"), std::string::npos) << defaults.output;
}

TEST_F(UtilityRun, SwitchErrorsPrintTheirTextThenTheUsageAndEndWithOne) {
  const std::string usage = "\n  Quillon framework test utility.\n\n     USAGE:  qlutest <scenario>\n"
                            "             /strdir=<Quillon strings directory>\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"/bogus", "show"}, "Unknown switch. (BOGUS)\n"},
      {{"/data=a/b", "show"}, "Unknown switch. (B)\n"},
      {{"/user=a", "/user=b", "show"}, "The /USER switch can't be used more than once.\n"},
      {{"/stat=1", "show"}, "No value allowed for the /STAT switch.\n"},
      {{"/data=", "show"}, "A value is required for the /DATA switch.\n"},
      {{"/data=" + std::string(140, 'x'), "show"}, "The value of the /DATA switch is too long.\n"},
      {{"/stat"}, "Required argument(s) missing.\n"},
      {{"/?", "show"}, ""},
  };
  // The cases share one form of output: banner, message, usage, then the shutdown, which runs
  // although the main step was not reached. In "/data=a/b" the slash ends the value, so B is the
  // unknown switch. The table's limit for /data is 140, and a value of 140 characters is already
  // too long.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const auto run = RunUtility(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, kBanner + c.message + usage + "shut down\n");
  }
  // The environment variable makes /user required in the child, so the same "show" that is enough
  // elsewhere fails here.
  const auto required = RunUtility({"show"}, {"QLUTEST_REQUIRE=1"});
  EXPECT_EQ(required.exitCode, 1);
  EXPECT_EQ(required.output, kBanner + "The /USER switch is required but was not given.\n" + usage + "shut down\n");
}

TEST_F(UtilityRun, ResponseFilesExpandInPlaceWithoutNesting) {
  // Blanks, tabs and line ends all separate words. The word ^inner would name another response
  // file on the command line, but inside one it stays plain text.
  WriteFile("args.rsp", "show a\r\n  b\t^inner\n");
  const auto run = RunUtility({"^Q:\\ARGS.RSP", "last"});
  EXPECT_EQ(run.exitCode, 0) << run.error;
  EXPECT_NE(run.output.find("positional 1: show\npositional 2: a\npositional 3: b\n"
                            "positional 4: ^inner\npositional 5: last\n"),
            std::string::npos)
      << run.output;

  std::string tooMuch;
  // Eight words of 143 characters, each with a blank, make 1152 characters in total. The other
  // file holds a single word of 144, one more than these. Both end with the same message.
  for (int i = 0; i < 8; ++i) tooMuch += std::string(143, 'w') + " ";
  WriteFile("large.rsp", tooMuch);
  WriteFile("long.rsp", std::string(144, 'w'));
  struct Case {
    std::string word;
    std::string error;
  } failures[] = {
      {"^Q:\\LARGE.RSP", "ERROR: Command line too complex!  Arguments too large.\n"},
      {"^Q:\\LONG.RSP", "ERROR: Command line too complex!  Arguments too large.\n"},
      {"^Q:\\MISSING.RSP", "Cannot open the response file: Q:\\MISSING.RSP\n"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.word);
    const auto failed = RunUtility({c.word, "show"});
    // These failures end with 2 and write to standard error, unlike switch errors, which end with
    // 1 and print on standard output.
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(failed.error, c.error);
  }
}

TEST_F(UtilityRun, NinetySevenArgumentsRunAndANinetyEighthEndsWithTwo) {
  std::vector<std::string> arguments{"show"};
  // "show" is the first argument, so counting from 2 gives each word the number of its position,
  // and 97 arguments in all.
  for (int i = 2; i <= 97; ++i) arguments.push_back("w" + std::to_string(i));
  const auto fits = RunUtility(arguments);
  EXPECT_EQ(fits.exitCode, 0) << fits.error;
  EXPECT_NE(fits.output.find("positional 97: w97\n"), std::string::npos);
  arguments.push_back("w98");
  const auto over = RunUtility(arguments);
  EXPECT_EQ(over.exitCode, 2);
  EXPECT_EQ(over.error, "ERROR:  Command line too complex.  Too many arguments.\n");
}

TEST_F(UtilityRun, StatusLineIsRewrittenInPlaceOnStandardErrorAndLogLinesEndIt) {
  const auto run = RunUtility({"status"});
  EXPECT_EQ(run.exitCode, 0);
  // The second text is padded to 13 characters by its own format and needs no erasing. The third
  // has 6, so 7 blanks cover the rest, and the append goes back over those 7 before writing. The
  // last status of 100 characters is cut to 79.
  EXPECT_EQ(run.error,
            "\rDoc: 12345678"
            "\rDoc:        1"
            "\rDoc: 1       "          // blanks erase the longer text
            "\b\b\b\b\b\b\b done"      // appended right after the last digit
            "\rlogged after the status\n"
            "\r" + std::string(79, 'x'));
  // The result code goes to standard output, so its place among the status texts cannot be seen
  // here.
  EXPECT_EQ(run.output, kBanner + "  Error: (200, 0) Function returned FAIL.\nshut down\n");
}

TEST_F(UtilityRun, ExitPromptStopsWithThreeOnYAndGoesOnOtherwise) {
  // The scenario reads "s" itself, the waiting "k" brings up the prompt, and "y" answers it.
  const auto yes = RunUtility({"prompt"}, {}, "sky");
  EXPECT_EQ(yes.exitCode, 3);
  EXPECT_EQ(yes.error, "\rWould you like to exit? [Y/N]  Yes\n");
  EXPECT_EQ(yes.output.find("went on"), std::string::npos);
  const auto no = RunUtility({"prompt"}, {}, "sk1");
  EXPECT_EQ(no.exitCode, 0);
  // The prompt is 30 characters long with its final blank, so 30 blanks between two carriage
  // returns wipe it out.
  EXPECT_EQ(no.error, "\rWould you like to exit? [Y/N] \r" + std::string(30, ' ') + "\r");
  EXPECT_NE(no.output.find("went on"), std::string::npos);
}

TEST_F(UtilityRun, FatalExitWithZeroEndsWithNineAfterItsText) {
  const auto run = RunUtility({"fatal"});
  EXPECT_EQ(run.exitCode, 9);
  // The shutdown runs on a fatal end too, after the closing text.
  EXPECT_EQ(run.output, kBanner + "Giving up.\n     Program Terminated.\nshut down\n");
}

TEST_F(UtilityRun, UnknownVersionCodeIsAnnouncedAndShownAsQuestionMarks) {
  const auto run = RunUtility({"show"}, {"QLUTEST_VERSION=500"});
  // The backslashes keep the question marks before the hyphen from being read as a trigraph, which
  // would turn the last two and the hyphen into a tilde. The announcement comes before the banner,
  // so the test checks just the start of the output.
  EXPECT_EQ(run.output.rfind("\nVersion is 500\n\n" + Centred("Quillon QLUTEST  Version ?\?\?\?-07") + "\n", 0), 0u)
      << run.output;
}

TEST_F(UtilityRun, StartUpOpensTheHomeDatasetOrEndsWithItsExitCode) {
  MakeDataset("DATA", "DATA1");
  const auto opened = RunUtility({"/open", "/data=Q:\\DATA:DATA1", "dataset"});
  EXPECT_EQ(opened.exitCode, 0) << opened.error;
  EXPECT_NE(opened.output.find("dataset DATA1\nshut down\n"), std::string::npos) << opened.output;
  EXPECT_EQ(OpenCount("DATA"), 0) << "the shutdown closed the dataset";

  // When the open fails at start-up, the main step is skipped, so no dataset line is printed, but
  // the shutdown still runs.
  const auto missing = RunUtility({"/open", "/data=Q:\\NONE:NONE1", "dataset"});
  EXPECT_EQ(missing.exitCode, 8);
  EXPECT_EQ(missing.error.rfind("\rERROR: trying to open dataset Q:\\NONE:NONE1\n", 0), 0u) << missing.error;
  EXPECT_NE(missing.error.find("\n  Error: (-13, "), std::string::npos) << missing.error;
  EXPECT_EQ(missing.output, kBanner + "shut down\n");

  // The dataset itself exists here, so the exit code 5 comes from the strings file alone.
  const auto strings = RunUtility({"/open", "/data=Q:\\DATA:DATA1", "/strdir=Q:\\NOSTR", "dataset"});
  EXPECT_EQ(strings.exitCode, 5);
  EXPECT_EQ(strings.error,
            "ERROR: Couldn't find QL strings file (Q:\\NOSTR\\QUILSYS.CTX).\n     Program Terminated.\n");
}

}  // namespace
}  // namespace ql::mailutil::testing
