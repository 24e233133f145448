// open_connection and close_connection on a real dataset directory with the recording hooks.
#include "core/connection.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/client_requests.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/control_counters.h"
#include "core/fil_transport.h"
#include "core/fulltext_seam.h"
#include "core/byte_order.h"
#include "core/request_messages.h"
#include "core/tests/engine_child_process.h"
#include "dataset_fixture.h"

namespace ql::core {
namespace {

class ConnectionTest : public testing::DatasetTest {
 protected:
  std::uint32_t OpenSessions() {
    // ReadSessionCounters leaves its arguments alone when there is no connection, so a result of
    // 99 means that nothing was read. Call this with a connection open.
    std::uint32_t open = 99, peak = 99;
    ReadSessionCounters(open, peak);
    return open;
  }
};

TEST_F(ConnectionTest, OpensTheLocalDatasetAndCountsTheSession) {
  // Drive, directory and id are given in lower case on purpose. The stored string comes back with
  // the drive and the id in capitals and a backslash closing the directory.
  SetConnectString("c:\\data:abc");
  ASSERT_EQ(0, open_connection()) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(kTransportFil, CurrentRequestState().transportType);
  EXPECT_EQ("C:\\data\\:ABC", GetContextText(kCtxConnectString)) << "the full path as on disk";
  EXPECT_EQ("C:\\data\\", GetContextText(kCtxDataDirectory));
  EXPECT_EQ(1u, OpenSessions());
  EXPECT_TRUE(Boxes().empty());
  close_connection();
  EXPECT_EQ(kTransportNone, CurrentRequestState().transportType);
  close_connection();  // a second close does nothing
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  EXPECT_EQ(1u, OpenSessions()) << "the first session was uncounted";
  close_connection();
}

TEST_F(ConnectionTest, RefusalsShowTheirBoxes) {
  struct Case {
    const char* connect;
    int message;
    int mode;
    const char* about;  // what the message names
  };
  const Case cases[] = {
      {"C:\\DATA:XYZ", 569, 0, "C:\\data\\:XYZ"},  // another dataset
      {"SRV:ABC:cvb", 568, 2, "cvb"},               // no SPX transport with the no-op hooks
      {"C:\\DATA:", 567, 0, "\"C:\\DATA:\""},        // no id
      {"C:\\EMPTY:ABC", 663, 2, "C:\\EMPTY"},       // no profiles.dat there
  };
  // Writing a file creates the directory, so the last case is refused for the missing profiles.dat
  // and not for a missing directory.
  WriteHostFile("empty/readme.txt", "x");
  for (const Case& c : cases) {
    // Drops the boxes of the case before, since each case expects exactly one.
    recording::Reset();
    SetConnectString(c.connect);
    EXPECT_EQ(-1, open_connection()) << c.connect;
    const auto boxes = Boxes();
    ASSERT_EQ(1u, boxes.size()) << c.connect;
    // A recorded box reads "mode:message: subject", so one comparison covers the mode, the message
    // text and the thing it names.
    EXPECT_EQ(std::to_string(c.mode) + ":" + RequestMessage(c.message) + ": " + c.about, boxes[0])
        << c.connect;
    EXPECT_EQ(kTransportNone, CurrentRequestState().transportType) << c.connect;
    close_connection();
  }
  // None of them left a session counted.
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  EXPECT_EQ(1u, OpenSessions());
  close_connection();
}

TEST_F(ConnectionTest, ANegativeSessionCountRefusesAllButTheRebuildTool) {
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  SetSessionCounters(static_cast<std::uint32_t>(-1), 0);  // -1 leaves it: use the engine
  close_connection();
  // The rebuild tool takes the dataset by a negative count.
  CurrentRequestState().dataDirectory = "C:\\DATA\\";
  ASSERT_EQ(0, StoreSessionCounters(-3, 0));
  // No close_connection follows the direct engine call. The table files and the directory are
  // therefore reset here, so that the next open starts from an unconnected state.
  CloseAllTableFiles();
  CurrentRequestState().dataDirectory.clear();

  recording::Reset();
  EXPECT_EQ(-1, open_connection());
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_EQ("0:" + RequestMessage(613) + ": C:\\data\\:ABC", Boxes()[0]);

  // The program id stays set for the rest of the test, which is why the second open further down
  // gets past the negative count too.
  SetProgramId(kProgramRebuild);
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  std::uint32_t open = 0, peak = 0;
  ReadSessionCounters(open, peak);
  // The counters are read as unsigned numbers, so -3 has to be cast before the comparison.
  EXPECT_EQ(static_cast<std::uint32_t>(-3), open);
  close_connection();
  // Its session was never counted in, so the close did not count one out.
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  ReadSessionCounters(open, peak);
  // A close that counted its session out would have left -4 here.
  EXPECT_EQ(static_cast<std::uint32_t>(-3), open);
  close_connection();
}

TEST_F(ConnectionTest, SecondOpenIsAProgrammerError) {
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  try {
    // The fatal error reaches the test as a FatalUnwind exception that carries its code. The first
    // connection is still open afterwards and is closed below.
    open_connection();
    FAIL() << "no fatal error";
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(-22, unwind.code);
  }
  close_connection();
}

TEST_F(ConnectionTest, RequestsWithoutAConnectionFail) {
  // Clears any older number, so that kErrNoConnection can come only from the request that follows.
  // The error number matters because 0 is also a document number that a fresh counter hands out.
  SetErrorNumber(0);
  EXPECT_EQ(0u, RequestDocumentNumber());
  EXPECT_EQ(kErrNoConnection, ErrorNumber());
  EXPECT_EQ(-1, RequestFileSequence());
  EXPECT_EQ(-1, CountRecords(kUsers));
  // The fill pattern would show if the failed call wrote into the record.
  std::vector<std::uint8_t> record(RecordLength(kUsers), 0x11);
  EXPECT_EQ(-1, StepRecord(1, kUsers, 1, record));
  EXPECT_EQ(0x11, record[0]) << "no answer, no data";
  std::uint32_t open = 7, peak = 7;
  ReadSessionCounters(open, peak);
  EXPECT_EQ(7u, open);
}

TEST_F(ConnectionTest, CountersAnswerThroughTheClientCalls) {
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  // The test compares with the first number drawn and so does not depend on where the dataset's
  // counter stands.
  const std::uint32_t first = RequestDocumentNumber();
  EXPECT_EQ(first + 1, RequestDocumentNumber());
  const int sequence = RequestFileSequence();
  // Sequence numbers run from 0 to 999 and start again, so 999 is followed by 0.
  EXPECT_EQ((sequence + 1) % 1000, RequestFileSequence());
  EXPECT_EQ(2, CountRecords(kControl));
  EXPECT_EQ(1, CountRecords(kUsers));
  // The call hands back its first argument when the id matches that of the dataset, and -1 when it
  // does not.
  EXPECT_EQ(400, CheckDatabase(400, "ABC"));
  EXPECT_EQ(-1, CheckDatabase(400, "ABD"));
  close_connection();
}

TEST_F(ConnectionTest, FileCallsSplitLargeWritesAndZeroFillReads) {
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  std::vector<std::uint8_t> big(40000);
  // The varying bytes expose data read from a wrong place. Byte 39950 is 39950 * 7 modulo 256 =
  // 98.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(40000, WriteDataFile("big.bin", big, 1));
  EXPECT_EQ(big.size(), HostFile("data/big.bin").size());
  std::vector<std::uint8_t> back(100);
  // Any result that is not negative passes here. The file has 40000 - 39950 = 50 bytes left at
  // this offset, and the checks below look at the data itself.
  EXPECT_EQ(100, ReadDataFileAt("big.bin", back, 39950) >= 0 ? 100 : -1);
  EXPECT_EQ(big[39950], back[0]);
  EXPECT_EQ(0, back[50]) << "behind the 50 bytes read";

  EXPECT_EQ(10, WriteDataFile("ten.txt", std::vector<std::uint8_t>(10, 'x'), 1));
  // Starts from 0xFF, so the zeros found behind the ten bytes must have been written by the read.
  std::vector<std::uint8_t> buffer(100, 0xFF);
  EXPECT_EQ(10, ReadDataFile("ten.txt", buffer));
  EXPECT_EQ('x', buffer[9]);
  EXPECT_EQ(0, buffer[10]);
  EXPECT_EQ(0, buffer[99]);
  EXPECT_EQ(-1, ReadDataFile(std::string(25, 'n'), buffer)) << "never cut to another name";
  EXPECT_EQ(0, RenameDataFile("ten.txt", "eleven.txt"));
  EXPECT_EQ(0, DeleteDataFile("eleven.txt"));
  // Deleting a file that is already gone also answers 0.
  EXPECT_EQ(0, DeleteDataFile("eleven.txt"));
  close_connection();
}

TEST_F(ConnectionTest, NestedRequestKeepsTheExecutingSideFlag) {
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  RequestState& state = CurrentRequestState();
  state.executingSide = true;  // as inside an outer dispatch
  std::vector<std::uint8_t> block(2072, 0);
  block[0] = 84;
  block[6] = 99;
  // The inner request has to restore the flag it found. If it simply cleared the flag at its end,
  // the outer dispatch would carry on with the wrong value.
  SendFilRequest(block);
  EXPECT_TRUE(state.executingSide);
  state.executingSide = false;
  close_connection();
}

TEST_F(ConnectionTest, JournalSwitchFoundAcrossAChunkBoundary) {
  // The entry is built from the message texts, so it matches whatever wording is loaded.
  const std::string entry = RequestMessage(3979) + "=" + RequestMessage(3630);
  // Padding, entry and line end add up to 64000 - 3 + 2 = 63999 bytes. The switch stands at the
  // very end, where a search that gives up early would miss it.
  std::string cfg(64000 - entry.size() - 3, ' ');
  cfg += entry + "\r\n";
  WriteHostFile("data/duroruv.cfg", cfg);
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  EXPECT_TRUE(IsJournalOn());
  close_connection();
  WriteHostFile("data/duroruv.cfg", "nothing here\r\n");
  // Opens again with the connection string left from the first open. The changed file must be read
  // anew, as the journal state of the earlier connection no longer holds.
  ASSERT_EQ(0, open_connection());
  EXPECT_FALSE(IsJournalOn());
  close_connection();
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

class FilTransportTest : public testing::DatasetTest {};

TEST_F(FilTransportTest, AFailedLockProbeRefusesTheDataset) {
  struct Case {
    int error;
    int message;
  };
  // 19: the host refuses the lock call, no file sharing; another failure of the lock call.
  for (const Case c : {Case{19, 522}, Case{40, 771}}) {
    dosfs::InjectError(c.error, 1, dosfs::kInjectLock);
    EXPECT_EQ(-1, OpenFilTransport("C:\\DATA", ""));
    EXPECT_EQ(RequestMessage(c.message), LastErrorText());
    // A refused open must not leave a directory behind, or later calls would take the dataset for
    // connected.
    EXPECT_TRUE(CurrentRequestState().dataDirectory.empty());
  }
  // The injected failures are used up, so the same dataset now opens.
  EXPECT_EQ(0, OpenFilTransport("C", "\\DATA")) << "server and path joined by a colon";
  EXPECT_EQ("C:\\data\\", CurrentRequestState().dataDirectory);
}

// Another program adding or deleting a profile holds the header of profiles.dat: the probe
// of its first byte waits for it as any lock does, and the connection is made.
TEST_F(FilTransportTest, AProbeOfAHeaderAnotherProgramHoldsWaitsForIt) {
  testing::EngineChild holder;
  ASSERT_EQ(holder.Ask("hold C:\\DATA\\profiles.dat 0 10 300"), "ok");
  const auto start = std::chrono::steady_clock::now();
  SetConnectString("C:\\DATA:ABC");
  EXPECT_EQ(0, open_connection()) << ::testing::PrintToString(Boxes());
  // The hold is already running when the clock is read, so the bound of 250 ms lies below the 300
  // asked for.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(holder.ReadLine(), "released");
  EXPECT_TRUE(Boxes().empty());
  close_connection();
}

TEST_F(FilTransportTest, ALargeWordSetTravelsWhole) {
  // Static, so that the lambda can store into it without a capture.
  static std::size_t seen = 0;
  FullTextServices& fts = CurrentFullTextServices();
  fts.updateWordPosting = [](std::span<std::uint8_t> data) {
    seen = data.size();
    // Writes into the front of the block, which belongs to the node. The check on node below shows
    // that this part is copied back to the caller.
    PutLe32(data.data(), 321);
    return 0;
  };
  SetConnectString("C:\\DATA:ABC");
  ASSERT_EQ(0, open_connection());
  std::array<std::uint8_t, 26> node{};
  std::vector<std::uint8_t> set(5000, 0x0F);
  EXPECT_EQ(0, PostWordSet(node, set));
  EXPECT_EQ(26u + 5000u, seen);
  EXPECT_EQ(321u, GetLe32(node.data()));
  // fts refers to the shared services, so the stub is removed here both for the search below and
  // for later tests.
  fts = FullTextServices{};
  // Without a full-text library the word search finds nothing.
  std::array<std::uint8_t, 21> term{'W', 'O', 'R', 'D'};
  EXPECT_TRUE(SearchWord(term.data()).empty());
  close_connection();
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

class DataPathTest : public testing::DatasetTest {};

TEST_F(DataPathTest, OptionFileAndRefusals) {
  // The value ends at the next slash, so "/more" is dropped, and "/x" is passed over as another
  // option.
  const char* withOption[] = {"C:\\BIN\\PROG.EXE", "/x", "-DATAPATH=C:\\DATA:ABC/more"};
  GetDataPath(withOption, true);
  EXPECT_EQ("C:\\DATA:ABC", GetContextText(kCtxConnectString));

  // With no option given, the value comes from the file datapath in the directory of argv[0],
  // without its line end.
  WriteHostFile("bin/datapath", "C:\\DATA:ABC\r\n");
  const char* plain[] = {"C:\\BIN\\PROG.EXE"};
  // Empties the item, so the value from the first part cannot satisfy the check.
  SetContextText(kCtxConnectString, "");
  GetDataPath(plain, true);
  EXPECT_EQ("C:\\DATA:ABC", GetContextText(kCtxConnectString));

  // A value longer than the connection-string item is never cut to another dataset.
  const std::string longValue = "/datapath=C:\\" + std::string(70, 'd') + ":ABC";
  // The value has 3 + 70 + 4 = 77 characters.
  const char* tooLong[] = {"C:\\BIN\\PROG.EXE", longValue.c_str()};
  try {
    GetDataPath(tooLong, true);
    FAIL() << "no fatal error";
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(-9, unwind.code);
  }
  // There is neither an option nor a datapath file beside this program, and that ends with the
  // same code.
  const char* elsewhere[] = {"C:\\NONE\\PROG.EXE"};
  try {
    GetDataPath(elsewhere, true);
    FAIL() << "no fatal error";
  } catch (const FatalUnwind& unwind) {
    EXPECT_EQ(-9, unwind.code);
  }
}

}  // namespace
}  // namespace ql::core
