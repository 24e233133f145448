// The option words of the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/string_files.h"
#include "platform/winsys/host_paths.h"
#include "rebuild/options.h"

namespace {

using namespace ql;

// The string files are opened from the executable's own folder before each test and closed after
// it, so both .ctx files must lie beside the test program.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetFlavour(core::BuildKind::Windows);
    const std::string dir = winsys::ExecutableDirectory() + "/";
    core::OpenStringFiles(dir + "quilsys.ctx", dir + "mendql.ctx");
  }
  void TearDown() override { core::CloseStringFiles(); }
};

// Puts a program name in front, as in argv, so the given words start at index 1. Only pointers are
// stored, so the words must outlive the vector, as string literals do.
std::vector<const char*> Args(std::initializer_list<const char*> words) {
  std::vector<const char*> args = {"mendqlw"};
  args.insert(args.end(), words);
  return args;
}

TEST_F(OptionsTest, FlagsAreFoundInAllUpperOrAllLowerCase) {
  struct Case {
    const char* argument;
    bool set;
  };
  // The last case shows that a flag also counts inside a word when a slash precedes it.
  for (const Case& c : {Case{"/noarc", true}, Case{"-NOARC", true}, Case{"NoArc", false},
                        Case{"x=1/NOARC", true}}) {
    bool flag = false;
    rebuild::ParseNoArcOption(Args({c.argument}), flag);
    EXPECT_EQ(flag, c.set) << c.argument;
  }
  bool ask = false;
  rebuild::ParseAskOption(Args({"datapath=x", "/askusers"}), ask);
  EXPECT_TRUE(ask);
  bool alt = false;
  rebuild::ParseAltOption(Args({"mendqlw.exe"}), alt);
  EXPECT_FALSE(alt) << "the program name is not an option";
}

TEST_F(OptionsTest, RangeIsCutAtTheNextSlash) {
  std::string range;
  bool alt = false;
  // One word carries two options: the range ends before /ALTQL, and the same word still sets the
  // flag.
  const auto args = Args({"/MENDQL=10-20/ALTQL"});
  rebuild::ParseRangeOption(args, range);
  rebuild::ParseAltOption(args, alt);
  EXPECT_EQ(range, "10-20");
  EXPECT_TRUE(alt);

  for (const char* word : {"range=3-4", "-RANGE=3-4"}) {
    range.clear();
    rebuild::ParseRangeOption(Args({word}), range);
    EXPECT_EQ(range, "3-4") << word;
  }
  // A preset value shows that the parser leaves its output untouched when nothing matches.
  range = "kept";
  rebuild::ParseRangeOption(Args({"Range=3-4"}), range);
  EXPECT_EQ(range, "kept") << "mixed case is not the option";

  range.clear();
  // The value is 51 characters long, 10 + 1 + 40, and is cut to 40.
  rebuild::ParseRangeOption(Args({"mendql=1234567890-1234567890123456789012345678901234567890"}), range);
  EXPECT_EQ(range.size(), 40u);
}

}  // namespace
