// The dispatcher's file services, counters and modes, driven by blocks built byte for byte.
#include "core/dispatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/executor_engine.h"
#include "core/request_block.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

namespace fs = std::filesystem;
namespace off = request_offset;

// Stands in for the record engine with fixed answers, so that a test can recognise them in the
// block. The two counters tell whether a request got as far as the engine.
class FakeEngine final : public ExecutorEngine {
 public:
  int sessionsOut = 0;
  int finds = 0;
  int StepKey(ClientCursorState&, int, int, int, std::span<std::uint8_t>) override { return -1; }
  int ExecRecordOp(ClientCursorState&, int, int, std::span<std::uint8_t>) override { return -1; }
  int FindKeyExact(ClientCursorState&, int, int, const std::uint8_t*,
                   std::span<std::uint8_t>) override {
    ++finds;
    return -1;
  }
  int SeekKey(ClientCursorState&, int, int, const std::uint8_t*) override { return -1; }
  int DeleteCurrentRecord(ClientCursorState&, int) override { return -1; }
  int CheckUpdate(ClientCursorState&, int, std::span<const std::uint8_t>,
                  std::span<const std::uint8_t>) override {
    return checkResult;
  }
  int TakeDocumentNumber(std::uint32_t& n) override { n = 7; return 0; }
  int TakeFileSequence(std::uint16_t&) override { return -1; }
  int LoadSessionCounters(std::uint32_t& o, std::uint32_t& p) override { o = 2; p = 5; return 0; }
  int StoreSessionCounters(std::uint32_t, std::uint32_t) override { return 0; }
  int CountSessionIn() override { return 0; }
  int CountSessionOut() override { ++sessionsOut; return 0; }
  // Accepts only id ABC with version 400 or higher, and answers 400, which the exclusive mode test
  // expects as the status.
  int OpenCheck(ClientCursorState&, unsigned version, const char* id) override {
    return version >= 400 && std::string(id) == "ABC" ? 400 : -1;
  }
  int ReadRecordCount(int, std::uint32_t& n) override { n = 3; return 0; }
  void OpenTableFiles(int, int) override {}
  void CloseAllTables() override {}
  void CloseTable(int) override {}
  int CreateTableFiles(int) override { return 0; }
  // The answer of CheckUpdate, set by a test to choose between success (0) and failure (-1).
  int checkResult = 0;
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drive C: as the host root, whatever drive map an earlier test of this binary left.
    dosfs::ReloadEnvironment();
    // Short and independent of the build folder: the tests below count path characters.
    dir_ = fs::temp_directory_path() / ("dispatcher_test_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    state_.executingSide = true;
    state_.dataDirectory = dir_.string() + "/";
    SetExecutorEngine(&engine_);
  }
  void TearDown() override {
    // The engine is a member of this fixture, so the pointer to it is withdrawn before the object
    // goes away.
    SetExecutorEngine(nullptr);
    fs::remove_all(dir_);
  }

  // A request as a client sends it: header, name at 59, data part.
  std::vector<std::uint8_t> Block(unsigned op, unsigned table, unsigned index,
                                  const std::string& name, const std::vector<std::uint8_t>& data,
                                  std::size_t capacity = kRequestBlockSize) {
    // The buffer has the full capacity, or more if the data needs it, but the length field counts
    // only the 84 header bytes and the data: 10 bytes of data give 94.
    std::vector<std::uint8_t> b(std::max(capacity, 84 + data.size()), 0);
    PutLe32(&b[0], static_cast<std::uint32_t>(84 + data.size()));
    PutLe16(&b[off::kOpcode], static_cast<std::uint16_t>(op));
    PutLe16(&b[off::kTable], static_cast<std::uint16_t>(table));
    PutLe16(&b[off::kIndex], static_cast<std::uint16_t>(index));
    // At most 25 characters are copied. A shorter name ends with a zero from the zeroed buffer;
    // one of 25 fills the field and has no terminator.
    std::memcpy(&b[off::kParam], name.data(), std::min<std::size_t>(name.size(), 25));
    if (!data.empty()) std::memcpy(&b[84], data.data(), data.size());
    return b;
  }
  // The block is taken by value, so the caller's copy stays as it was and can be compared with the
  // answer.
  std::vector<std::uint8_t> Run(std::vector<std::uint8_t> b) {
    DispatchRequest(state_, b);
    return b;
  }
  static std::vector<std::uint8_t> Bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }

  fs::path dir_;
  RequestState state_;
  FakeEngine engine_;
};

// Follows one file through its life. Mode 1 writes 10 bytes to a new file and mode 2 appends 3, so
// the later read returns 13 bytes, with that count in the index field. Each step relies on the
// file the step before it left.
TEST_F(DispatcherTest, WriteReadRenameAndDeleteFiles) {
  // Mode 1 in two levels of directories that do not exist yet.
  auto b = Run(Block(OpWriteFile, 1, 10, "one\\two\\f.txt", Bytes("0123456789")));
  EXPECT_EQ(10, BlockStatus(b));
  EXPECT_EQ(1, BlockTable(b)) << "the mode is echoed";
  EXPECT_EQ(84u, BlockLength(b));
  b = Run(Block(OpWriteFile, 2, 3, "one\\two\\f.txt", Bytes("abc")));
  EXPECT_EQ(3, BlockStatus(b));

  // The name is found despite forward slashes and capitals, although it was written with
  // backslashes and in lower case.
  b = Run(Block(OpReadFile, 0, 100, "one/two/F.TXT", {}));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_EQ(13, BlockIndex(b));
  EXPECT_EQ(84u + 13, BlockLength(b));
  EXPECT_EQ(0, std::memcmp(&b[84], "0123456789abc", 13));

  std::vector<std::uint8_t> at(8);
  // The data part holds the count, 4, and then the offset, 8. The answer repeats these 8 bytes and
  // puts the file's bytes after them, so "89ab" starts at 92 and the length is 84 + 8 + 4.
  PutLe32(&at[0], 4);
  PutLe32(&at[4], 8);
  b = Run(Block(OpReadFileAt, 0, 0, "one\\two\\f.txt", at));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_EQ(84u + 8 + 4, BlockLength(b));
  EXPECT_EQ(4u, GetLe32(&b[84]));
  EXPECT_EQ(8u, GetLe32(&b[88]));
  EXPECT_EQ(0, std::memcmp(&b[92], "89ab", 4));

  // The new name is taken from the dataset directory, not from the old file's directory, so the
  // file moves up out of one\two.
  b = Run(Block(OpRenameFile, 0, 0, "one\\two\\f.txt", Bytes(std::string("g.txt") + '\0')));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_TRUE(fs::exists(dir_ / "g.txt"));
  b = Run(Block(OpDeleteFile, 0, 0, "g.txt", {}));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_FALSE(fs::exists(dir_ / "g.txt"));
  b = Run(Block(OpDeleteFile, 0, 0, "g.txt", {}));
  EXPECT_EQ(0, BlockStatus(b)) << "a missing file counts as deleted";

  b = Run(Block(OpReadFile, 0, 100, "missing.txt", {}));
  EXPECT_EQ(-1, BlockStatus(b));
  EXPECT_EQ(0, BlockIndex(b));
  EXPECT_EQ(84u, BlockLength(b));
}

TEST_F(DispatcherTest, NamesOutsideTheDatasetOrTooLongAreRefused) {
  // Two names that climb out through "..", one that starts at the root, one with a drive letter
  // and one of 25 characters, which leaves no room for the terminator.
  const std::string names[] = {"..\\escape.txt", "a\\..\\..\\x", "\\etc\\passwd", "c:x.txt",
                               std::string(25, 'n')};
  for (const std::string& name : names) {
    auto b = Run(Block(OpWriteFile, 1, 3, name, Bytes("abc")));
    EXPECT_EQ(-1, BlockStatus(b)) << name;
    b = Run(Block(OpReadFile, 0, 10, name, {}));
    EXPECT_EQ(-1, BlockStatus(b)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.txt"));
  // 24 characters are carried whole.
  const std::string longest(24, 'n');
  auto b = Run(Block(OpWriteFile, 1, 3, longest, Bytes("abc")));
  EXPECT_EQ(3, BlockStatus(b));
  EXPECT_TRUE(fs::exists(dir_ / longest));
  // A path over 79 characters is refused rather than cut.
  state_.dataDirectory = std::string(70, 'd') + "\\";
  // The directory takes 71 characters and the name 14, so the path would be 85 long.
  b = Run(Block(OpWriteFile, 1, 3, "abcdefghij.txt", Bytes("abc")));
  EXPECT_EQ(-1, BlockStatus(b));
}

TEST_F(DispatcherTest, LengthsBeyondTheBlockAreRefused) {
  // A write whose count runs past its data part.
  auto b = Run(Block(OpWriteFile, 1, 50, "w.txt", Bytes("abc")));
  EXPECT_EQ(-1, BlockStatus(b));
  EXPECT_FALSE(fs::exists(dir_ / "w.txt"));
  // A read asking for more than the block can carry.
  std::ofstream(dir_ / "r.txt") << "data";
  // The block has room for 2072 bytes in all, header included, but the read asks for 5000.
  b = Run(Block(OpReadFile, 0, 5000, "r.txt", {}, 2072));
  EXPECT_EQ(-1, BlockStatus(b));
  std::vector<std::uint8_t> at(8);
  PutLe32(&at[0], 5000);
  b = Run(Block(OpReadFileAt, 0, 0, "r.txt", at));
  EXPECT_EQ(-1, BlockStatus(b));
  // A length field past the capacity.
  b = Block(OpNone, 0, 0, "", {});
  // One more than the buffer holds is the smallest length that must be refused.
  PutLe32(&b[0], static_cast<std::uint32_t>(b.size() + 1));
  b = Run(b);
  EXPECT_EQ(-1, BlockStatus(b));
  // A record opcode on a table that does not exist or an index the table lacks.
  b = Run(Block(OpFind, 24, 1, "", {}));
  EXPECT_EQ(-1, BlockStatus(b));
  b = Run(Block(OpFind, 11, 1, "", {}));
  EXPECT_EQ(-1, BlockStatus(b));
  // Both finds were turned down before the engine was called.
  EXPECT_EQ(0, engine_.finds);
}

TEST_F(DispatcherTest, CountersSessionLeaveNoneAndUnknown) {
  auto b = Run(Block(OpNextDocNumber, 0, 0, "", {}));
  EXPECT_EQ(0, BlockStatus(b));
  // The 4-byte number follows the 84-byte header, which makes 88.
  EXPECT_EQ(88u, BlockLength(b));
  EXPECT_EQ(7u, GetLe32(&b[84]));

  b = Run(Block(OpReadSessions, 0, 0, "", {}));
  // The session counters come back in the name field, at 59 and 63, and not in the data part.
  EXPECT_EQ(2u, GetLe32(&b[59]));
  EXPECT_EQ(5u, GetLe32(&b[63]));

  const auto leave = Block(OpSessionLeave, 0, 0, "", {});
  // The block comes back byte for byte the same, so only the engine's counter shows that the
  // request was handled.
  EXPECT_EQ(leave, Run(leave));
  EXPECT_EQ(1, engine_.sessionsOut);

  auto none = Block(OpNone, 3, 2, "xyz", {});
  // A status other than 0 goes in, to show that the dispatcher overwrites it.
  PutLe16(&none[off::kStatus], 0x1234);
  auto answered = Run(none);
  PutLe16(&none[off::kStatus], 0);
  EXPECT_EQ(none, answered) << "99 changes only the status";

  b = Run(Block(OpReserved37, 0, 0, "", {}));
  EXPECT_EQ(-1, BlockStatus(b));
  b = Run(Block(16, 0, 0, "", {}));
  EXPECT_EQ(-1, BlockStatus(b));
}

TEST_F(DispatcherTest, ExclusiveModeRefusesAllButOpenCheckAndTheModeSwitches) {
  auto b = Run(Block(OpExclusiveOn, 0, 0, "", {}));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_TRUE(state_.exclusiveMode);
  const auto find = Block(OpFind, 2, 1, "KEY", {});
  b = Run(find);
  EXPECT_EQ(-23, BlockStatus(b));
  auto expected = find;
  // The status is a 16-bit field, so -23 is stored in two's complement as 0xFFE9.
  PutLe16(&expected[off::kStatus], static_cast<std::uint16_t>(-23));
  EXPECT_EQ(expected, b) << "only the status field changes";
  std::vector<std::uint8_t> id(11, 0);
  std::memcpy(id.data(), "ABC", 3);
  // The version, 400, travels in the index field and the dataset id in the zero-padded data part.
  // This request is answered even in exclusive mode.
  b = Run(Block(OpOpenCheck, 0, 400, "", id));
  EXPECT_EQ(400, BlockStatus(b));
  b = Run(Block(OpExclusiveOff, 0, 0, "", {}));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_FALSE(state_.exclusiveMode);
  b = Run(Block(OpFind, 2, 1, "KEY", {}));
  // The answer is -1 and no longer -23, so the mode has stopped blocking the find.
  EXPECT_EQ(-1, BlockStatus(b));
}

// The data part carries two images of 395 bytes, the first all zero and the second all 0x5A. The
// state's copy of the control record must take the second image when the engine answers 0, and
// stay zero when it answers -1.
TEST_F(DispatcherTest, ControlRecordFollowsOnlyASuccessfulCheckedUpdate) {
  std::vector<std::uint8_t> images(2 * 395, 0);
  std::memset(images.data() + 395, 0x5A, 395);
  engine_.checkResult = -1;
  auto b = Run(Block(OpCheckedUpdate, 11, 0, "", images));
  EXPECT_EQ(-1, BlockStatus(b));
  EXPECT_EQ(0, state_.controlRecord[0]);
  engine_.checkResult = 0;
  b = Run(Block(OpCheckedUpdate, 11, 0, "", images));
  EXPECT_EQ(0, BlockStatus(b));
  EXPECT_EQ(0x5A, state_.controlRecord[0]);
  // Too short a data part for two images is refused.
  images.resize(500);
  std::memset(images.data(), 0, images.size());
  b = Run(Block(OpCheckedUpdate, 11, 0, "", images));
  EXPECT_EQ(-1, BlockStatus(b));
}

}  // namespace
}  // namespace ql::core
