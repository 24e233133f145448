// qlprobe on fresh qldataset directories: answers byte for byte, and records of every table
// added, found, stepped, updated and deleted by a client state of the test's own, with the
// blocks crossing a process boundary.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/request_block.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "probe_process.h"

namespace ql::core {
namespace {

namespace fs = std::filesystem;
namespace off = request_offset;
using Bytes = std::vector<std::uint8_t>;
using tools::testing::ChildProcess;
using tools::testing::CreateProbeDataset;
using tools::testing::FromHex;
using tools::testing::Hex;
using tools::testing::RunTool;

// Tests qlprobe at two levels. The byte tests build a request and its expected reply with Block
// and compare the whole answer as hex, so a field that changes unasked is noticed. The table test
// acts as a client: Call packs each request from client_ and unpacks the reply into it, so the
// position left by one call is what the next works from. The other tests cover connecting, the
// dataset tool and the report of an engine failure. Key building in this process uses global
// state, which SetUp puts in order before each test.
const std::string kBin = QL_BIN_DIR;

// A block of 84 bytes and the data part: the fields given, everything else zero.
Bytes Block(unsigned op, int status, unsigned table, unsigned index, const std::string& param,
            const Bytes& data = {}) {
  // Serves for requests and for expected replies. The status is cut to 16 bits, so -1 is stored as
  // FF FF, and the length at 0 counts the data behind the 84-byte head.
  Bytes b(84 + data.size(), 0);
  PutLe32(&b[0], static_cast<std::uint32_t>(b.size()));
  PutLe16(&b[off::kOpcode], static_cast<std::uint16_t>(op));
  PutLe16(&b[off::kStatus], static_cast<std::uint16_t>(status));
  PutLe16(&b[off::kTable], static_cast<std::uint16_t>(table));
  PutLe16(&b[off::kIndex], static_cast<std::uint16_t>(index));
  // Copies by size, not up to a zero byte, because some callers pass binary numbers as the
  // parameter. At most 25 bytes go in.
  std::memcpy(&b[off::kParam], param.data(), std::min<std::size_t>(param.size(), 25));
  if (!data.empty()) std::memcpy(&b[84], data.data(), data.size());
  return b;
}

// Adds no closing zero; the rename below, which sends one, appends it itself.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Le32Pair(std::uint32_t a, std::uint32_t b) {
  Bytes out(8);
  PutLe32(&out[0], a);
  PutLe32(&out[4], b);
  return out;
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = CreateProbeDataset(kBin);
    ASSERT_FALSE(dir_.empty());
    // The probe takes the localised words (and with them the custom-field types) from the
    // string file beside it; the client side here takes the same.
    OpenStringFiles(kBin + "/quilsys.ctx");
    // The probe keeps no CONTROL record, so its custom-field types are the ones a zeroed
    // record gives; the keys built here must not follow one an earlier test's connection kept.
    CurrentRequestState().controlRecord.fill(0);
    ResetCustomFieldTypes();
  }
  void TearDown() override {
    // The child is ended before its directory is deleted, and the string files opened in SetUp are
    // closed so that they do not carry over into the next test.
    probe_.reset();
    CloseStringFiles();
    fs::remove_all(dir_.parent_path());
  }

  // Options go before the dataset directory. The new child starts before the old object is
  // destroyed, so a test that starts a second probe first waits for the first one to end.
  void StartProbe(std::vector<std::string> options = {}) {
    std::vector<std::string> args{kBin + "/qlprobe"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir_.string());
    probe_ = std::make_unique<ChildProcess>(args);
    ASSERT_TRUE(probe_->Started());
  }
  Bytes Ask(const Bytes& request) {
    probe_->Send(Hex(request));
    std::string line;
    EXPECT_TRUE(probe_->ReadLine(line));
    return FromHex(line);
  }
  // As a client call: pack from the test's own client state, unpack the answer into it.
  int Call(unsigned op, unsigned table, unsigned index, const std::uint8_t* key, Bytes* data,
           Bytes* out = nullptr) {
    Bytes block(kRequestBlockSize, 0);
    PackRequest(client_, op, 0, table, index, key, data ? data->data() : nullptr,
                data ? static_cast<std::int32_t>(data->size()) : 0, block);
    // The request is packed in a buffer of full size, but only the length it really has is sent.
    block.resize(BlockLength(block));
    Bytes answer = Ask(block);
    // The answer is brought back to at least the full block size before it is unpacked; a longer
    // one keeps its length.
    answer.resize(std::max<std::size_t>(answer.size(), kRequestBlockSize));
    std::int16_t status = 0;
    // Room for two records of the table. The caller gets the whole buffer, with the record at its
    // start.
    Bytes sink(RecordLength(static_cast<int>(table)) * 2, 0);
    UnpackRequest(client_, nullptr, &status, nullptr, nullptr, nullptr, sink, -1, answer);
    if (out) *out = sink;
    return status;
  }

  fs::path dir_;
  std::unique_ptr<ChildProcess> probe_;
  RequestState client_;
};

TEST_F(ProbeTest, FileOpcodesAnswerByteForByte) {
  StartProbe();
  // For opcode 27 the index is the number of bytes to write, and the status of the answer is the
  // number written. Table 1 writes the file and table 2 adds to its end, so the read that follows
  // finds "hello!!!".
  EXPECT_EQ(Hex(Block(27, 5, 1, 5, "out.txt")), Hex(Ask(Block(27, 0, 1, 5, "out.txt", Text("hello")))));
  EXPECT_EQ(Hex(Block(27, 3, 2, 3, "out.txt")), Hex(Ask(Block(27, 0, 2, 3, "out.txt", Text("!!!")))));
  // The request allows 100 bytes; the answer's index gives the 8 there were.
  EXPECT_EQ(Hex(Block(22, 0, 0, 8, "out.txt", Text("hello!!!"))),
            Hex(Ask(Block(22, 0, 0, 100, "out.txt"))));
  // A missing file answers -1 with index 0 and no data.
  EXPECT_EQ(Hex(Block(22, -1, 0, 0, "none.txt")), Hex(Ask(Block(22, 0, 0, 100, "none.txt"))));
  // The pair is a length and an offset: 3 bytes from offset 1 of "hello!!!" are "ell". The answer
  // repeats the pair before the bytes.
  Bytes at = Le32Pair(3, 1);
  Bytes expected = Le32Pair(3, 1);
  for (char c : std::string("ell")) expected.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(Hex(Block(35, 0, 0, 0, "out.txt", expected)), Hex(Ask(Block(35, 0, 0, 0, "out.txt", at))));
  // The old name travels in the parameter and the new one, with a closing zero, in the data.
  Bytes newName = Text("moved.txt");
  newName.push_back(0);
  EXPECT_EQ(Hex(Block(36, 0, 0, 0, "out.txt")), Hex(Ask(Block(36, 0, 0, 0, "out.txt", newName))));
  EXPECT_TRUE(fs::exists(dir_ / "moved.txt"));
  EXPECT_EQ(Hex(Block(28, 0, 0, 0, "moved.txt")), Hex(Ask(Block(28, 0, 0, 0, "moved.txt"))));
  // Deleting a file that is already gone also answers 0.
  EXPECT_EQ(Hex(Block(28, 0, 0, 0, "moved.txt")), Hex(Ask(Block(28, 0, 0, 0, "moved.txt"))));
  EXPECT_FALSE(fs::exists(dir_ / "moved.txt"));
  // A name that leads out of the directory gets the same answer as a missing file.
  EXPECT_EQ(Hex(Block(22, -1, 0, 0, "..\\x")), Hex(Ask(Block(22, 0, 0, 10, "..\\x"))));
  // The end of its input is how a probe is told to finish; it then leaves with 0.
  probe_->CloseInput();
  EXPECT_EQ(0, probe_->Wait());
}

TEST_F(ProbeTest, CountersNoneAndExclusiveModeAnswerByteForByte) {
  StartProbe();
  // This counter gives 1 at its first call and grows by one each time. The one behind opcode 25
  // starts at 0 and is two bytes wide.
  EXPECT_EQ(Hex(Block(13, 0, 0, 0, "", Bytes{1, 0, 0, 0})),
            Hex(Ask(Block(13, 0, 0, 0, ""))));
  EXPECT_EQ(Hex(Block(13, 0, 0, 0, "", Bytes{2, 0, 0, 0})), Hex(Ask(Block(13, 0, 0, 0, ""))));
  EXPECT_EQ(Hex(Block(25, 0, 0, 0, "", Bytes{0, 0})), Hex(Ask(Block(25, 0, 0, 0, ""))));
  EXPECT_EQ(Hex(Block(25, 0, 0, 0, "", Bytes{1, 0})), Hex(Ask(Block(25, 0, 0, 0, ""))));
  // The open and peak counts travel in the parameter field, not in the data, hence the conversion
  // to a string, which keeps the zero bytes.
  auto counts = [](std::uint32_t open, std::uint32_t peak) {
    const Bytes b = Le32Pair(open, peak);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(Hex(Block(14, 0, 0, 0, counts(0, 0))), Hex(Ask(Block(14, 0, 0, 0, ""))));
  EXPECT_EQ(Hex(Block(33, 0, 0, 0, "")), Hex(Ask(Block(33, 0, 0, 0, ""))));
  // After one opcode 33 both counts stand at 1.
  EXPECT_EQ(Hex(Block(14, 0, 0, 0, counts(1, 1))), Hex(Ask(Block(14, 0, 0, 0, ""))));
  // Sets both counts outright, to values that differ, so that the next steps can tell them apart.
  EXPECT_EQ(Hex(Block(21, 0, 0, 0, counts(5, 7))), Hex(Ask(Block(21, 0, 0, 0, counts(5, 7)))));
  EXPECT_EQ(Hex(Block(14, 0, 0, 0, counts(5, 7))), Hex(Ask(Block(14, 0, 0, 0, ""))));
  const Bytes leave = Block(34, 0, 3, 1, "as sent");
  EXPECT_EQ(Hex(leave), Hex(Ask(leave)));
  // Opcode 34 takes one from the open count, 5 to 4, and leaves the peak at 7. Its own answer is
  // the request as sent.
  EXPECT_EQ(Hex(Block(14, 0, 0, 0, counts(4, 7))), Hex(Ask(Block(14, 0, 0, 0, ""))));
  const Bytes none = Block(99, 0x55, 4, 2, "keep", Text("data"));
  // An opcode with no action returns everything as it came except the status, which goes from 55
  // hex to 0.
  EXPECT_EQ(Hex(Block(99, 0, 4, 2, "keep", Text("data"))), Hex(Ask(none)));
  EXPECT_EQ(Hex(Block(37, -1, 0, 0, "")), Hex(Ask(Block(37, 0, 0, 0, ""))));

  EXPECT_EQ(Hex(Block(23, 0, 0, 0, "")), Hex(Ask(Block(23, 0, 0, 0, ""))));
  // Between opcodes 23 and 24 a find is answered with -23. The same request after 24 gives the
  // plain -1 for a user that does not exist.
  EXPECT_EQ(Hex(Block(9, -23, 2, 1, "ANNA")), Hex(Ask(Block(9, 0, 2, 1, "ANNA"))));
  Bytes id(11, 0);
  std::memcpy(id.data(), "ABC", 3);
  // When the id matches the dataset's, the status repeats the index sent, 400. One different
  // letter gives -1 instead.
  EXPECT_EQ(Hex(Block(20, 400, 0, 400, "")), Hex(Ask(Block(20, 0, 0, 400, "", id))));
  std::memcpy(id.data(), "ABD", 3);
  EXPECT_EQ(Hex(Block(20, -1, 0, 400, "")), Hex(Ask(Block(20, 0, 0, 400, "", id))));
  EXPECT_EQ(Hex(Block(24, 0, 0, 0, "")), Hex(Ask(Block(24, 0, 0, 0, ""))));
  // The pointer into the temporary answer is good only until the end of this full expression, so
  // the status is read within it.
  EXPECT_EQ(-1, static_cast<std::int16_t>(GetLe16(&Ask(Block(9, 0, 2, 1, "ANNA"))[off::kStatus])));
  probe_->CloseInput();
  EXPECT_EQ(0, probe_->Wait());
}

// A record of the table whose key fields all hold `n` (text "K<n>", numbers n).
Bytes KeyedRecord(int table, int n) {
  // Every key field grows with n, so record 1 comes before record 2 under each key; the stepping
  // test relies on that. A field used by more than one key is simply written again with the same
  // value.
  Bytes r(RecordLength(table), 0);
  for (int k = 1; k <= KeyCount(table); ++k) {
    for (std::uint16_t f : KeyFields(table, k)) {
      const char type = FieldType(f);
      if (IsTextType(type))
        PutFieldText(r, f, "K" + std::to_string(n));
      else if (type == 'D')
        PutFieldNumber(r, f, (2020u << 16) | (1u << 8) | static_cast<unsigned>(n));
      else
        PutFieldNumber(r, f, static_cast<std::uint32_t>(n));
    }
  }
  return r;
}

TEST_F(ProbeTest, RecordsOfEveryTableAreAddedFoundSteppedUpdatedAndDeleted) {
  StartProbe();
  client_.cursor.EnsureSavedKeyBlock();
  for (int t = 0; t < kTableCount; ++t) {
    // One probe serves all tables, so the trace is what tells which table a failure belongs to.
    SCOPED_TRACE(TableName(t));
    Bytes first = KeyedRecord(t, 1), second = KeyedRecord(t, 2);
    ASSERT_EQ(0, Call(OpAdd, t, 0, nullptr, &first));
    ASSERT_EQ(0, Call(OpAdd, t, 0, nullptr, &second));
    Bytes got;
    if (KeyCount(t) == 0) {
      // Tables without keys are walked in file order.
      client_.cursor.currentRecord[t] = t == kControl ? 1 : 0;
      ASSERT_EQ(0, Call(OpNextPhysical, t, 0, nullptr, nullptr, &got));
      Bytes changed = KeyedRecord(t, 3);
      // Without keys KeyedRecord leaves every field zero, so the first field is set by hand to
      // give the update something to show.
      PutFieldNumber(changed, TableFields(t)[0], 3);
      ASSERT_EQ(0, Call(OpUpdate, t, 0, nullptr, &changed));
      ASSERT_EQ(0, Call(OpReread, t, 0, nullptr, nullptr, &got));
      EXPECT_EQ(3u, GetFieldNumber(got, TableFields(t)[0]));
      // Update, reread and delete name no record: they work on the one the previous call left
      // current in client_. After the delete a reread of it fails with -1.
      ASSERT_EQ(0, Call(OpDelete, t, 0, nullptr, nullptr));
      EXPECT_EQ(-1, Call(OpReread, t, 0, nullptr, nullptr));
      continue;
    }
    std::array<std::uint8_t, 25> key{};
    for (int k = 1; k <= KeyCount(t); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(0, Call(OpFirst, t, k, nullptr, nullptr, &got));
      std::array<std::uint8_t, 25> a{}, b{};
      // Keys are compared and not whole records. Both are built by the same function, one from the
      // record received and one from the record sent.
      BuildKey(t, k, a, got);
      BuildKey(t, k, b, first);
      EXPECT_EQ(a, b);
      ASSERT_EQ(0, Call(OpNext, t, k, nullptr, nullptr, &got));
      BuildKey(t, k, a, got);
      BuildKey(t, k, b, second);
      EXPECT_EQ(a, b);
      // Only two records were added, so a third step must report the end.
      EXPECT_EQ(-1, Call(OpNext, t, k, nullptr, nullptr));
      ASSERT_EQ(0, Call(OpLast, t, k, nullptr, nullptr));
      ASSERT_EQ(0, Call(OpPrev, t, k, nullptr, nullptr));
    }
    // Finding the second record makes it current, and that is the record which the update turns
    // into number 3.
    BuildKey(t, 1, key, second);
    ASSERT_EQ(0, Call(OpFind, t, 1, key.data(), nullptr, &got));
    Bytes changed = KeyedRecord(t, 3);
    ASSERT_EQ(0, Call(OpUpdate, t, 0, nullptr, &changed));
    // The old key must have left the index along with the update.
    EXPECT_EQ(-1, Call(OpFind, t, 1, key.data(), nullptr));
    BuildKey(t, 1, key, changed);
    ASSERT_EQ(0, Call(OpSeek, t, 1, key.data(), nullptr));
    // The failed find gave no record to work on, so the changed one is found again by its new key
    // before it is deleted.
    ASSERT_EQ(0, Call(OpFind, t, 1, key.data(), nullptr, &got));
    ASSERT_EQ(0, Call(OpDelete, t, 0, nullptr, nullptr));
    EXPECT_EQ(-1, Call(OpFind, t, 1, key.data(), nullptr));
    BuildKey(t, 1, key, first);
    // The first record must have survived the update and deletion of its neighbour.
    ASSERT_EQ(0, Call(OpFind, t, 1, key.data(), nullptr));
  }
  probe_->CloseInput();
  EXPECT_EQ(0, probe_->Wait());
}

TEST_F(ProbeTest, ConnectOptionOpensThroughTheConnection) {
  StartProbe({"--program-id=5", "--connect=ABC"});
  auto counts = [](std::uint32_t open, std::uint32_t peak) {
    const Bytes b = Le32Pair(open, peak);
    return std::string(b.begin(), b.end());
  };
  // Connecting counts the session in by itself, without an opcode 33.
  EXPECT_EQ(Hex(Block(14, 0, 0, 0, counts(1, 1))), Hex(Ask(Block(14, 0, 0, 0, ""))));
  probe_->CloseInput();
  EXPECT_EQ(0, probe_->Wait());
  StartProbe();
  // A second process without the option sees the open count back at 0, while the peak of 1 was
  // kept in the dataset.
  EXPECT_EQ(Hex(Block(14, 0, 0, 0, counts(0, 1))), Hex(Ask(Block(14, 0, 0, 0, ""))))
      << "the session was counted out at the end";
  probe_->CloseInput();
  EXPECT_EQ(0, probe_->Wait());
  StartProbe({"--connect=XYZ"});
  probe_->CloseInput();
  // The dataset was made with the id ABC, so a connection under XYZ fails and the probe leaves
  // with 1.
  EXPECT_EQ(1, probe_->Wait());
}

TEST_F(ProbeTest, DatasetToolAddsAndDumpsThroughTheConnection) {
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "add", dir_.string(), "USERS", "55=anna",
                        "56=Anna Berg"}));
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "add", dir_.string(), "VERSIONS", "258=5", "259=1",
                        "262=20240131"}));
  // A table may be given by number as well as by name: number 9 is the one dumped below as
  // secuser, where the case of the name does not matter either.
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "add", dir_.string(), "9", "125=STAFF", "126=ANNA"}));
  EXPECT_EQ(1, RunTool({kBin + "/qldataset", "add", dir_.string(), "USERS", "55=anna"}))
      << "duplicate key";
  // Two more refusals: a field that does not belong to USERS, and a value of nine characters, too
  // long for field 55.
  EXPECT_EQ(1, RunTool({kBin + "/qldataset", "add", dir_.string(), "USERS", "1=x"}));
  EXPECT_EQ(1, RunTool({kBin + "/qldataset", "add", dir_.string(), "USERS",
                        "55=" + std::string(9, 'x')}));
  std::string out;
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "dump", dir_.string(), "secuser"}, &out));
  // Position 0 means that the dump starts with these fields; others may follow on the line. The id
  // typed as "anna" comes out as ANNA.
  EXPECT_EQ(0u, out.find("125=STAFF\t126=ANNA")) << out;
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "dump", dir_.string(), "USERS"}, &out));
  EXPECT_EQ(0u, out.find("55=ANNA\t56=Anna Berg")) << out;
  ASSERT_EQ(0, RunTool({kBin + "/qldataset", "dump", dir_.string(), "VERSIONS"}, &out));
  // Here the whole output is compared: fields parted by tabs and one line for each record.
  EXPECT_EQ("258=5\t259=1\t262=20240131\n", out);
}

// An engine failure is printed with the engine's text and code; a damaged index also names
// its table and the tool that repairs it.
TEST_F(ProbeTest, EngineFailuresAreNamedWithTheirCode) {
  // Replaces the first index file of PROFILES with zeros, before the probe starts, so that the
  // first use of the index fails.
  std::ofstream(dir_ / "profiles.x01", std::ios::binary | std::ios::trunc) << std::string(2048, '\0');
  // Uses the underlying child class directly, because the wrapper of the other tests has no access
  // to standard error.
  testsupport::ChildOptions options{.args = {kBin + "/qlprobe", dir_.string()}};
  options.error = testsupport::Stream::kPipe;
  testsupport::ChildProcess probe(std::move(options));
  client_.cursor.EnsureSavedKeyBlock();
  Bytes block(kRequestBlockSize, 0);
  // Packed by hand and not through Call, which would wait for an answer line; here the probe is
  // expected to end instead.
  PackRequest(client_, OpFirst, 0, kProfiles, 1, nullptr, nullptr, 0, block);
  block.resize(BlockLength(block));
  probe.Send(Hex(block));
  probe.CloseInput();
  EXPECT_EQ(probe.Wait(ChildProcess::kEndMs), 144);
  EXPECT_NE(probe.ErrorOutput().find(
                "qlprobe: [Error] The index is damaged: PROFILES (engine code -111); mendqlw repairs the dataset"),
            std::string::npos)
      << probe.ErrorOutput();

  std::string usage;
  EXPECT_EQ(RunTool({kBin + "/qlprobe", "--help"}, &usage), 0);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(usage.rfind("usage: qlprobe", 0), 0u) << usage;
}

}  // namespace
}  // namespace ql::core
