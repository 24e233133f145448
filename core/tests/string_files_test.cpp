/*
 * Checks numbered string files from building to reading: lookup by id, the shared buffer and its
 * blocks, preloading, and the errors that end a run. Ids up to 4000 come from a main file and
 * higher ones from an optional program file, where 4001 is entry 1. The open files are state
 * shared by the whole process, so tests that open them here must close them before the next one
 * starts. Broken files are mostly read by a child program, because such an error exits the
 * process. The last part compiles text sources with mkctx and reads the result back.
 */
#include "core/string_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "child_process.h"
#include "core/byte_order.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/guarded_allocator.h"
#include "core/localised_words.h"
#include "core/recording_hooks.h"
#include "core/string_file_format.h"
#include "core/tests/fatal_text.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

using testing::FatalTextOf;

using Bytes = std::vector<std::uint8_t>;

// The temporary stream is closed at the end of the statement, so the file is complete before
// anything opens it.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A main file with the yes and no words and whatever a test adds.
std::map<int, std::string> MainTexts() {
  // Opening needs both words: the empty_no_word case below fails with an empty 3631 although it
  // asks for id 1. Tests therefore add to this map rather than start from nothing.
  return {{3630, "Yes"}, {3631, "No"}};
}

class StringFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording::Reset();
    dosfs::ReloadEnvironment();  // host paths as DOS paths: C: is the host's root
    dir_ = testing::FreshFolder("strings");
  }
  // Also runs after tests that closed the files themselves or ended in a fatal error, so closing
  // must work with nothing open.
  void TearDown() override { CloseStringFiles(); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir_ + "/" + name;
    WriteBytes(path, bytes);
    return path;
  }

  std::string dir_;
};

// The static buffer takes 80 bytes including the terminating zero. The three texts sit around that
// limit: 78 and 79 characters still fit, 80 characters need 81 bytes and get a far block.
TEST_F(StringFilesTest, ShortStringsShareTheStaticBufferLongerOnesGetABlock) {
  auto texts = MainTexts();
  texts[100] = std::string(78, 'a');  // 79 bytes with the zero
  texts[101] = std::string(79, 'b');  // 80
  texts[102] = std::string(80, 'c');  // 81
  OpenStringFiles(Write("quilsys.ctx", BuildStringFile(texts, false)));

  const char* p79 = GetString(100);
  EXPECT_EQ(std::string(p79), texts[100]);
  ReleaseString();
  // Counted after opening, so blocks that the open files themselves hold don't disturb the
  // comparison.
  long farBefore = GetAllocatorCounters().farBlocks;
  const char* p80 = GetString(101);
  EXPECT_EQ(std::string(p80), texts[101]);
  // The same address means the second short string has overwritten the first: from here on p79
  // points to the text of id 101. A caller must be done with a string before it gets the next one.
  EXPECT_EQ(p80, p79);
  EXPECT_EQ(GetAllocatorCounters().farBlocks, farBefore);
  ReleaseString();
  const char* p81 = GetString(102);
  EXPECT_EQ(std::string(p81), texts[102]);
  EXPECT_NE(p81, p79);
  EXPECT_EQ(GetAllocatorCounters().farBlocks, farBefore + 1);
  ReleaseString();
  EXPECT_EQ(GetAllocatorCounters().farBlocks, farBefore);
}

// An id above 4000 is looked up as id minus 4000 in the program file, so 4003 reads its entry 3.
// Id 4000 itself still belongs to the main file. Gaps and ids past the end read as empty text and
// are not errors.
TEST_F(StringFilesTest, MissingIdsReadAsEmptyAndProgramIdsComeFromTheProgramFile) {
  auto texts = MainTexts();
  texts[4000] = "last of the main file";
  OpenStringFiles(Write("quilsys.ctx", BuildStringFile(texts, false)),
                  Write("mendql.ctx", BuildStringFile({{1, "first"}, {3, "third"}}, true)));
  EXPECT_EQ(StringText(0), "");
  EXPECT_EQ(StringText(55), "");        // offset 0
  EXPECT_EQ(StringText(4000), "last of the main file");
  EXPECT_EQ(StringText(4001), "first");
  EXPECT_EQ(StringText(4002), "");      // offset 0 in the program file
  EXPECT_EQ(StringText(4003), "third");
  EXPECT_EQ(StringText(4004), "");      // above the program file's highest id
  EXPECT_EQ(StringText(9000), "");
}

// Other reservations may already be in the list, so the test compares with an earlier count
// instead of expecting a fixed number.
int Reservations() {
  int n = 0;
  for (int entry : CurrentFileHandleList().entries) n += entry == kReservation;
  return n;
}

// Both files together take one reservation, not one each, and reading from the program file
// doesn't add another.
TEST_F(StringFilesTest, TheFilesHoldAReservationOfTheOpenFileListOnlyWhileOpen) {
  int before = Reservations();
  OpenStringFiles(Write("quilsys.ctx", BuildStringFile(MainTexts(), false)),
                  Write("mendql.ctx", BuildStringFile({{1, "first"}}, true)));
  EXPECT_EQ(Reservations(), before + 1);
  EXPECT_EQ(StringText(4001), "first");
  EXPECT_EQ(Reservations(), before + 1);
  CloseStringFiles();
  EXPECT_EQ(Reservations(), before);
}

TEST_F(StringFilesTest, AnIdAbove4000WithoutAProgramFileIsFatal) {
  OpenStringFiles(Write("quilsys.ctx", BuildStringFile(MainTexts(), false)));
  EXPECT_EQ(FatalTextOf([] { GetString(4001); }), "Invalid string id 4001");
  // The fatal error has closed the string files on its way out.
  EXPECT_FALSE(StringFilesOpen());
}

TEST_F(StringFilesTest, AShortStringAtTheVeryEndOfTheFileIsRead) {
  auto texts = MainTexts();
  texts[3999] = "end";  // the last bytes of the file: fewer than 32 behind its offset
  OpenStringFiles(Write("quilsys.ctx", BuildStringFile(texts, false)));
  EXPECT_EQ(StringText(3999), "end");
}

// GetStringCopy frees the far block of a long string at once and leaves the text in one near
// block, which the next ReleaseString frees. The second half switches from a copy to a plain long
// get, so ReleaseString must not act on what the earlier string needed.
TEST_F(StringFilesTest, CopiesOutliveTheFarBlockAndEveryReleaseFreesWhatItShould) {
  auto texts = MainTexts();
  texts[10] = "short";
  texts[11] = std::string(200, 'x');
  OpenStringFiles(Write("quilsys.ctx", BuildStringFile(texts, false)));
  AllocatorCounters before = GetAllocatorCounters();
  EXPECT_EQ(std::string(GetStringCopy(11)), texts[11]);
  EXPECT_EQ(GetAllocatorCounters().farBlocks, before.farBlocks);
  EXPECT_EQ(GetAllocatorCounters().nearBlocks, before.nearBlocks + 1);
  ReleaseString();
  // A short copy followed by a long get: the long string's block is still freed.
  EXPECT_EQ(std::string(GetStringCopy(10)), "short");
  ReleaseString();
  GetString(11);
  ReleaseString();
  EXPECT_EQ(GetAllocatorCounters().farBlocks, before.farBlocks);
  EXPECT_EQ(GetAllocatorCounters().nearBlocks, before.nearBlocks);
}

TEST_F(StringFilesTest, PreloadedStringsAreServedFromMemory) {
  auto texts = MainTexts();
  texts[7] = "seven";
  std::string path = Write("quilsys.ctx", BuildStringFile(texts, false));
  // The list of ids ends with a 0.
  const std::uint16_t preload[] = {7, 0};
  OpenStringFiles(path, "", preload);
  const char* first = GetString(7);
  ReleaseString();
  EXPECT_EQ(GetString(7), first);  // the same text in memory, not a new read
  EXPECT_STREQ(first, "seven");
  ReleaseString();
  CloseStringFiles();
  WriteBytes(path, BuildStringFile(texts, false));
  // For a preloaded id a missing string is fatal during opening, whereas GetString on a missing id
  // just gives an empty text.
  const std::uint16_t missing[] = {8, 0};
  EXPECT_EQ(FatalTextOf([&] { OpenStringFiles(path, "", missing); }),
            "Strings initialization failure\nInvalid string id 8");
}

TEST_F(StringFilesTest, TheEnglishFileHoldsTheWordsTheLibraryUses) {
  OpenStringFiles(std::string(QL_STRINGS_DIR) + "/quilsys.ctx");
  EXPECT_EQ(StringText(string_id::kPublic), "PUBLIC");
  EXPECT_EQ(StringText(string_id::kSemiPrivate), "SEMIPRIV");
  EXPECT_EQ(StringText(string_id::kPrivate), "PRIVATE");
  // The month names have consecutive ids, so January plus 11 is December.
  EXPECT_EQ(StringText(string_id::kJanuary + 11), "December");
  EXPECT_EQ(YesLetter(), 'Y');
  EXPECT_EQ(NoLetter(), 'N');
  EXPECT_EQ(LocalisedString(string_id::kDayLetter), "Day");
}

TEST_F(StringFilesTest, TheNumberedFileNamesEveryId) {
  OpenStringFiles(std::string(QL_NUMBERED_STRINGS_DIR) + "/quilsys.ctx");
  EXPECT_EQ(StringText(1), "S1");
  EXPECT_EQ(StringText(4000), "S4000");
}

// Broken files end the run with exit 144 and their text.
struct BrokenCase {
  // Also serves as the folder name and the GoogleTest case name, so it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  Bytes (*mainFile)();
  Bytes (*programFile)();  // null: none
  int id;
  const char* text;
};

Bytes GoodMain() { return BuildStringFile(MainTexts(), false); }

// The file starts with a table of 32-bit little-endian offsets, with the one for id n at byte 4 *
// n. The value written points one byte past the end of the file.
Bytes EntryBeyondTheEnd(int entry) {
  Bytes file = GoodMain();
  PutLe32(file.data() + 4 * entry, static_cast<std::uint32_t>(file.size() + 1));
  return file;
}

// The table entry of id 20 leads to the string, which begins with its length as a 16-bit
// little-endian word. Only that word is replaced.
Bytes LengthOf(std::uint16_t length) {
  auto texts = MainTexts();
  texts[20] = "twenty";
  Bytes file = BuildStringFile(texts, false);
  PutLe16(file.data() + GetLe32(file.data() + 4 * 20), length);
  return file;
}

// A bad offset in entry 17 or 4000 is reported while string 3630 is read, so the check covers more
// than the entry asked for. The length 65531 shows up as -5 because it is taken as a signed 16-bit
// number: 65531 - 65536 = -5.
const BrokenCase kBrokenCases[] = {
    {"entry_beyond_end", [] { return EntryBeyondTheEnd(17); }, nullptr, 3630,
     ": Error 0 string # 3630"},
    {"entry_4000_beyond_end", [] { return EntryBeyondTheEnd(4000); }, nullptr, 3630,
     ": Error 0 string # 3630"},
    {"length_zero", [] { return LengthOf(0); }, nullptr, 20,
     "Invalid string length 0 string # 20"},
    {"length_too_large", [] { return LengthOf(65531); }, nullptr, 20,
     "Invalid string length -5 string # 20"},
    {"empty_no_word", [] { return BuildStringFile({{3630, "Yes"}, {3631, ""}}, false); }, nullptr,
     1, "String Error: Unable to get Yes/No string"},
    {"program_highest_above_4000", GoodMain,
     [] {
       // Entry 0 of a program file holds its highest id, here raised to 5000, beyond the 4000
       // allowed.
       Bytes file = BuildStringFile({{1, "one"}}, true);
       PutLe32(file.data(), 5000);
       return file;
     },
     4001, "Strings initialization failure Invalid application string file "},
};

class BrokenStringFileTest : public ::testing::TestWithParam<BrokenCase> {};

// The child gets a "-" when there is no program file, and the script's ok dismisses the error box.
// The expected text is only searched for within the first transcript line, since the rest of that
// line can hold paths that differ from run to run.
TEST_P(BrokenStringFileTest, EndsTheRunWithItsText) {
  const BrokenCase& c = GetParam();
  std::string dir = testing::FreshFolder(c.name);
  std::string main = dir + "/quilsys.ctx";
  WriteBytes(main, c.mainFile());
  std::string program = "-";
  if (c.programFile != nullptr) {
    program = dir + "/mendql.ctx";
    WriteBytes(program, c.programFile());
  }
  testing::ChildRun run =
      testing::RunProgram("core_probe", {"strings", main, program, std::to_string(c.id)}, "box ok\n");
  EXPECT_EQ(run.exitCode, 144);
  ASSERT_FALSE(run.transcript.empty());
  EXPECT_NE(run.transcript[0].find(c.text), std::string::npos) << run.transcript[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenStringFileTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MissingStringFileTest, AMissingMainOrProgramFileEndsTheRun) {
  std::string dir = testing::FreshFolder("missing");
  testing::ChildRun run =
      testing::RunProgram("core_probe", {"strings", dir + "/quilsys.ctx", "-", "1"}, "box ok\n");
  EXPECT_EQ(run.exitCode, 144);
  ASSERT_FALSE(run.transcript.empty());
  EXPECT_NE(run.transcript[0].find("Strings initialization failure " + dir + "/quilsys.ctx 2: "),
            std::string::npos)
      << run.transcript[0];

  // With a good main file in place, only the missing program file can cause the second failure.
  WriteBytes(dir + "/quilsys.ctx", GoodMain());
  run = testing::RunProgram("core_probe", {"strings", dir + "/quilsys.ctx", dir + "/none.ctx", "1"},
                   "box ok\n");
  EXPECT_EQ(run.exitCode, 144);
  ASSERT_FALSE(run.transcript.empty());
  EXPECT_NE(run.transcript[0].find("Invalid application string file " + dir + "/none.ctx"),
            std::string::npos)
      << run.transcript[0];
}

}  // namespace
}  // namespace ql::core

namespace ql::core {
namespace {

TEST(MkctxTest, CompilesEscapesAndWindows1252AndRefusesBadSources) {
  dosfs::ReloadEnvironment();
  std::string dir = testing::FreshFolder("mkctx");
  // The tab after the id is a real one; in the text, line feed, tab and backslash are written as
  // escapes. The last letter is two bytes of UTF-8, C3 A9, and must come out as the single
  // Windows-1252 byte E9.
  std::ofstream(dir + "/quilsys.txt") << "# comment\n3630\tYes\n3631\tNo\n"
                                         "3700\tline\\none\\ttab \\\\ caf\xC3\xA9\n";
  testing::ChildRun run =
      testing::RunProgram("mkctx", {dir + "/quilsys.txt", dir + "/quilsys.ctx"}, "");
  ASSERT_EQ(run.exitCode, 0);
  OpenStringFiles(dir + "/quilsys.ctx");
  EXPECT_EQ(StringText(3700), "line\none\ttab \\ caf\xE9");
  CloseStringFiles();

  // Ids must ascend, so 10 after 20 is refused with exit code 1. The next source is refused for
  // another reason: with --program the ids must lie above 4000.
  std::ofstream(dir + "/bad.txt") << "20\tb\n10\ta\n";
  EXPECT_EQ(testing::RunProgram("mkctx", {dir + "/bad.txt", dir + "/bad.ctx"}, "").exitCode, 1);
  std::ofstream(dir + "/low.txt") << "10\ta\n";
  EXPECT_EQ(testing::RunProgram("mkctx", {"--program", dir + "/low.txt", dir + "/low.ctx"}, "")
                .exitCode,
            1);
  std::ofstream(dir + "/mendql.txt") << "4001\tone\n4003\tthree\n";
  ASSERT_EQ(
      testing::RunProgram("mkctx", {"--program", dir + "/mendql.txt", dir + "/mendql.ctx"}, "")
          .exitCode,
      0);
  OpenStringFiles(dir + "/quilsys.ctx", dir + "/mendql.ctx");
  EXPECT_EQ(StringText(4003), "three");
  EXPECT_EQ(StringText(4004), "");
  CloseStringFiles();
}

}  // namespace
}  // namespace ql::core
