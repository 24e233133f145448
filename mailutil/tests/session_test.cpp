// The data path and string file found for a utility, and the dataset opened, changed and
// closed through the library's sessions.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mailutil/control_record.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/session.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

// The file "beside the program" is thus in util/bin and the one "above" in util.
constexpr const char* kProgram = "Q:\\UTIL\\BIN\\QLMAILRQ";

// Reads the id from the open dataset's CONTROL record up to its first zero byte, so the tests see
// which dataset is really open and not just what the session reports.
std::string OpenDatasetId() {
  const auto control = GetControlRecord();
  return reinterpret_cast<const char*>(control.data() + control_offset::kDatasetId);
}

using Session = MailutilTest;

TEST_F(Session, DataPathIsTheFirstLineOfDatapathBesideTheProgramOrOneAbove) {
  WriteFile("util/datapath", "Q:\\UPPER:UP1\r\n");
  std::string dataPath;
  ReadDataPathFile(kProgram, dataPath);
  EXPECT_EQ(dataPath, "Q:\\UPPER:UP1");
  // The upper file still exists, so this result also proves that the file beside the program is
  // preferred.
  WriteFile("util/bin/datapath", "Q:\\DATA:DATA1  \r\nsecond line\r\n");
  dataPath.clear();
  ReadDataPathFile(kProgram, dataPath);
  EXPECT_EQ(dataPath, "Q:\\DATA:DATA1  ") << "printable blanks stay";
  // A line of 140 characters is too long to be taken whole. The upper file is emptied as well, so
  // that no usable path is left to fall back on.
  WriteFile("util/bin/datapath", std::string(140, 'd'));
  WriteFile("util/datapath", "");
  dataPath.clear();
  EXPECT_EQ(ExitCodeOf([&] { ReadDataPathFile(kProgram, dataPath); }), kExitDataset) << "a cut path is none";
  EXPECT_EQ(ExitCodeOf([&] { ReadDataPathFile("Q:\\ELSEWHERE\\QLMAILRQ", dataPath); }), kExitDataset);
}

TEST_F(Session, StringsFileFromTheSwitchBesideTheProgramOrOnPath) {
  WriteFile("str/quilsys.ctx", "");
  struct Case {
    const char* given;
    const char* found;
  } cases[] = {{"Q:\\STR", "Q:\\STR\\QUILSYS.CTX"}, {"Q:\\STR\\Quilsys.Ctx", "Q:\\STR\\Quilsys.Ctx"}};
  // The string is both input and result: a directory gets the file name added, while a full file
  // name keeps its spelling.
  for (const Case& c : cases) {
    std::string path = c.given;
    FindStringsFile(kProgram, path);
    EXPECT_EQ(path, c.found);
  }
  std::string missing = "Q:\\NOSTR";
  EXPECT_EQ(ExitCodeOf([&] { FindStringsFile(kProgram, missing); }), kExitStrings);

  // PATH belongs to the whole test process, so it is saved here and put back at the end for the
  // tests that follow.
  const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The list is in DOS form, separated by semicolons; the first directory has no strings file and
  // is passed over.
  setenv("PATH", "Q:\\NONE;Q:\\STR", 1);
  std::string onPath;
  FindStringsFile(kProgram, onPath);
  EXPECT_EQ(onPath, "Q:\\STR\\QUILSYS.CTX");
  WriteFile("util/quilsys.ctx", "");
  // The last result must be cleared, or it would be taken as a path given by the switch.
  onPath.clear();
  FindStringsFile(kProgram, onPath);
  EXPECT_EQ(onPath, "Q:\\UTIL\\QUILSYS.CTX") << "one directory above the program comes before PATH";
  setenv("PATH", "", 1);
  onPath.clear();
  // With this file gone and PATH empty, no place is left where the strings file could be found.
  std::remove(HostPath("util/quilsys.ctx").c_str());
  EXPECT_EQ(ExitCodeOf([&] { FindStringsFile(kProgram, onPath); }), kExitStrings);
  setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(Session, DatasetChangesGoOnlyToNamedDatasetsAndNeverLeaveNoneOpen) {
  const std::string home = MakeDataset("DATA", "DATA1");
  MakeDataset("SALES", "SALES");
  AddWithTool("DATA", "DATASETS", {"264=FIL", "265=SALES", "267=Q:\\SALES"});
  // BROKEN and ARCHIVE1 are listed in DATASETS but no such datasets are made, so their codes
  // resolve while opening BROKEN must fail.
  AddWithTool("DATA", "DATASETS", {"264=FIL", "265=BROKEN", "267=Q:\\BROKEN"});
  AddWithTool("DATA", "DATASETS", {"264=FIL", "265=ARCHIVE1", "267=Q:\\ARCHIVE1"});
  DatasetSession session;
  UtilityPaths paths{home, StringFile(), "", ""};
  ASSERT_EQ(OpenUtilitySession(kProgram, paths, &session), kResultOk);
  EXPECT_EQ(OpenDatasetId(), "DATA1");
  EXPECT_EQ(OpenCount("DATA"), 1);

  auto log = Stream::Open("Q:\\CHANGE.LOG", "w");
  EXPECT_EQ(ChangeDataset(session, "Q:\\SALES:SALES", home, log.get()), kResultFail) << "no connection strings";
  EXPECT_EQ(ChangeDataset(session, "NOSUCH", home, log.get()), kResultFail);
  std::string connection;
  EXPECT_EQ(DatasetConnection("archive1", connection), kResultOk);
  // The connection is put together from fields 267, 265 and 264 of the DATASETS record, in that
  // order.
  EXPECT_EQ(connection, "Q:\\ARCHIVE1:ARCHIVE1:FIL");
  // ARCHIVE1 has eight characters; cutting this name to eight would wrongly find it.
  EXPECT_EQ(DatasetConnection("ARCHIVE1X", connection), kResultFail) << "never cut to a code that exists";
  EXPECT_EQ(session.openDataPath(), home);
  EXPECT_EQ(OpenDatasetId(), "DATA1");

  // Unlike NOSUCH, this code resolves, so the failure comes from the open itself and home has to
  // be opened again.
  EXPECT_EQ(ChangeDataset(session, "broken", home, log.get()), kResultFail);
  EXPECT_EQ(session.openDataPath(), home) << "the fallback is open again";
  EXPECT_EQ(OpenDatasetId(), "DATA1");

  EXPECT_EQ(ChangeDataset(session, "sales", home, log.get()), kResultOk);
  EXPECT_EQ(session.openDataPath(), "Q:\\SALES:SALES:FIL");
  EXPECT_EQ(OpenDatasetId(), "SALES");
  // A change closes the old dataset, so home has no open left until the return below.
  EXPECT_EQ(OpenCount("DATA"), 0);
  ReturnToHomeDataset(session, log.get());
  EXPECT_EQ(OpenDatasetId(), "DATA1");
  log->Close();
  const std::string text = ReadFile("change.log");
  // A search with rfind from position 0 that yields 0 means the text begins with these lines. The
  // error details after them are left unchecked.
  EXPECT_EQ(text.rfind("     Unable to Change to Dataset Q:\\SALES:SALES.\r\n"
                       "     Unable to Change to Dataset NOSUCH.\r\n"
                       "ERROR: trying to open dataset Q:\\BROKEN:BROKEN:FIL\r\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("     Unable to Change to Dataset broken.\r\n"), std::string::npos) << text;

  // With an empty fallback there is nothing to open again, so the failed change ends the program
  // instead of returning a result.
  EXPECT_EQ(ExitCodeOf([&] { ChangeDataset(session, "broken", "", nullptr); }), kExitDataset);
  EXPECT_FALSE(session.IsOpen());
  // The session is closed already; returning home and closing must still run through and leave
  // DATA with no open.
  ReturnToHomeDataset(session, nullptr);
  CloseAtExit(&session, kReportFatal);
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(OpenCount("DATA"), 0);
}

}  // namespace
}  // namespace ql::mailutil::testing
