/*
 * Document paths are rewritten by prefix from a map file named after the workstation, with a
 * fallback map when that file is empty or its id is unfit for a file name. The map is read on
 * first use and kept with the session, so a test sets up the data files before the first call and
 * frees the map after changing them. The fake services record file reads, error texts and message
 * boxes for the checks.
 */
#include "storage/path_map.h"

#include <gtest/gtest.h>

#include "core/session_globals.h"
#include "storage/context_items.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

using testing::FakeServices;

class PathMapTest : public ::testing::Test {
 protected:
  PathMapTest() {
    // The loaded map can outlive a test, so it is dropped before and after each one.
    FreePathMap();
    SetPathMapName("");
    services.SetContextText(ctx::kWorkstation, ctx::kWorkstationSize, "WS12");
  }
  ~PathMapTest() override { FreePathMap(); }
  std::string Map(std::string_view path, int expected = 0) {
    std::string out;
    EXPECT_EQ(MapDocumentPath(path, out), expected) << path;
    return out;
  }
  FakeServices services;
};

TEST_F(PathMapTest, MappedPrefixTakesReplacementCaseAndSubstitution) {
  services.dataFiles["ws12.map"] =
      "# the docs share\r\n"
      "  f:\\docs ,  \\\\srv\\docs , U\r\n\r\n\n"
      "x:\\,/u/,N,\\/\n"
      "no comma here\n"
      ",,L\n";
  // The prefix matches without regard to case. It gives way to \\srv\docs, \a is appended, and U
  // then turns the whole result into upper case.
  EXPECT_EQ(Map("F:\\DOCS\\a"), "\\\\SRV\\DOCS\\A");
  // The fourth field swaps each backslash for a slash: a\b becomes a/b behind /u/.
  EXPECT_EQ(Map("x:\\a\\b"), "/u/a/b");
  EXPECT_EQ(Map("C:\\Other\\Path"), "c:\\other\\path");  // the default entry's case rule
  std::string cased;
  EXPECT_EQ(ApplyPathCase("Report.DOC", cased), 0);
  EXPECT_EQ(cased, "report.doc");

  const std::vector<PathMapEntry>& entries = LoadPathMap();
  // The remark, the blank lines and the line without a comma yield no entry.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].prefix, "f:\\docs");
  EXPECT_EQ(entries[0].replacement, "\\\\srv\\docs");
  EXPECT_TRUE(entries[2].IsDefault());
  EXPECT_EQ(services.dataFileReads.size(), 1u);  // loaded once and kept
}

TEST_F(PathMapTest, ResultOverTheLimitIsRefused) {
  const std::string replacement(60, 'r');
  services.dataFiles["ws12.map"] = "q:\\," + replacement + "\n";
  EXPECT_EQ(Map("Q:\\abcdef").size(), 66u);  // 60 + 6: just fits
  std::string out = "untouched";
  EXPECT_EQ(MapDocumentPath("Q:\\abcdefg", out), -1);  // 67 characters
  // A refused path leaves the caller's string as it was, so only the result code shows the
  // failure.
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(services.LastErrorText(), "#627");
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0], "2:#627");
}

TEST_F(PathMapTest, UnmappedPathsStayAndDefaultEntryHidesLaterOnes) {
  services.dataFiles["ws12.map"] = "f:\\docs,\\\\srv\\docs,U\n";
  EXPECT_EQ(Map("G:\\Mixed\\Case"), "G:\\Mixed\\Case");
  std::string cased;
  ApplyPathCase("Mixed.Doc", cased);
  EXPECT_EQ(cased, "Mixed.Doc");

  // The empty prefix matches every path and the first match wins, so the \\srv\docs entry is never
  // reached.
  services.dataFiles["ws12.map"] = ",,U\nf:\\docs,\\\\srv\\docs,L\n";
  FreePathMap();
  EXPECT_EQ(Map("f:\\docs\\a"), "F:\\DOCS\\A");
}

TEST_F(PathMapTest, FallbackMapAndUnsafeWorkstationIds) {
  services.dataFiles["default.map"] = "f:\\,g:\\\n";
  services.dataFiles["site.map"] = "f:\\,h:\\\n";
  services.dataFiles["ws12.map"] = "";  // empty: the fallback counts
  EXPECT_EQ(Map("f:\\x"), "g:\\x");

  SetPathMapName("site.map");
  // No FreePathMap is needed here: setting the name is enough to make the new map count.
  EXPECT_EQ(Map("f:\\x"), "h:\\x");

  SetPathMapName("");
  // If such an id were used in a file name, this entry would turn f:\x into evil\x.
  services.dataFiles["..\\secret.map"] = "f:\\,evil\\\n";
  services.dataFileReads.clear();
  for (const char* id : {"..\\SECRET", "A/B", "C:X", "..X"}) {
    services.SetContextText(ctx::kWorkstation, ctx::kWorkstationSize, id);
    FreePathMap();
    EXPECT_EQ(Map("f:\\x"), "g:\\x") << id;
  }
  for (const std::string& read : services.dataFileReads) EXPECT_EQ(read, "default.map");

  services.dataFiles.clear();
  FreePathMap();
  EXPECT_EQ(Map("f:\\x"), "f:\\x");  // no map at all
}

TEST_F(PathMapTest, EachSessionKeepsItsOwnMap) {
  services.dataFiles["ws12.map"] = "f:\\,g:\\\n";
  services.dataFiles["ws34.map"] = "f:\\,h:\\\n";
  EXPECT_EQ(Map("f:\\x"), "g:\\x");

  core::SessionGlobals other;
  core::SessionGlobals* previous = core::SwitchSession(&other);
  services.SetContextText(ctx::kWorkstation, ctx::kWorkstationSize, "WS34");
  EXPECT_EQ(Map("f:\\x"), "h:\\x");
  // The first session must be current again before the local one goes out of scope.
  core::SwitchSession(previous);
  EXPECT_EQ(Map("f:\\x"), "g:\\x");  // kept, not read again
  EXPECT_EQ(services.dataFileReads.size(), 2u);
}

}  // namespace
}  // namespace ql::storage
