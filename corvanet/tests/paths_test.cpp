// Network path forms without a server: normalising, splitting and stripping.
#include <gtest/gtest.h>

#include "corvanet/bindery.h"
#include "corvanet/cv_codes.h"
#include "corvanet/paths.h"

namespace ql::corvanet {
namespace {

// Feeds literal paths to four path functions and compares the answer codes and the parts they fill
// in. No test starts a workstation, so the cases keep to what the text alone can settle. That is
// why CVSplitServerPath gets false for its connection search and CVParsePath is given paths it
// refuses.
TEST(NormalisePath, DropsEmptyAndDotComponentsAndClimbsOnDotDot) {
  const struct {
    const char* in;
    int code;
    const char* out;
  } cases[] = {
      {"VOL:A\\B\\..\\C\\.\\", 0, "VOL:A\\C"},
      {"VOL:/A//B/", 0, "VOL:A\\B"},
      {"VOL:..\\X", kCvInvalidPath, nullptr},
      {"VOL:A\\..\\..", kCvInvalidPath, nullptr},
      {"SRV/VOL:A", 0, "SRV\\VOL:A"},  // the part up to the colon keeps its text
      {"VOL:", 0, "VOL:"},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    EXPECT_EQ(CVNormalisePath(&path), c.code) << c.in;
    // A null out marks a refused path, whose text afterwards is left unchecked.
    if (c.out) {
      EXPECT_EQ(path, c.out) << c.in;
    }
  }
  EXPECT_EQ(CVNormalisePath(nullptr), kCvInvalidPath);
}

TEST(StripServerOffPath, SeparatesALeadingServerName) {
  std::string server;
  EXPECT_EQ(CVStripServerOffPath("DOCS/SYS:DATA\\X", &server), "SYS:DATA\\X");
  EXPECT_EQ(server, "DOCS");
  EXPECT_EQ(CVStripServerOffPath("SYS:DATA", &server), "SYS:DATA");
  // server still held "DOCS" from the first call, so this shows that a path without a server
  // clears it.
  EXPECT_EQ(server, "");
  EXPECT_EQ(CVStripServerOffPath("plain\\path", &server), "plain\\path");
  EXPECT_EQ(server, "");
}

TEST(SplitServerPath, GivesServerVolumeAndPath) {
  CVServerPath parts;
  ASSERT_EQ(CVSplitServerPath("\\\\DOCS\\SYS\\DATA\\X", &parts, false), 0);
  EXPECT_EQ(parts.server, "DOCS");
  EXPECT_EQ(parts.volume, "SYS");
  EXPECT_EQ(parts.path, "DATA\\X");
  EXPECT_EQ(parts.volumeAndPath, "SYS:DATA\\X");
  // A volume path is refused here because the two leading backslashes are missing.
  EXPECT_EQ(CVSplitServerPath("SYS:DATA", &parts, false), kCvInvalidPath);
  EXPECT_EQ(CVSplitServerPath("\\\\DOCS\\A_VOLUME_NAME_TOO_LONG\\X", &parts, false), kCvInvalidPath);
}

TEST(ParsePath, RefusesNullPathsAndServersWithoutVolume) {
  EXPECT_EQ(CVParsePath("", nullptr), kCvNullPath);
  EXPECT_EQ(CVParsePath("\\\\DOCS", nullptr), kCvServerWithoutVolume);
  EXPECT_EQ(CVParsePath("\\\\DOCS:SYS", nullptr), kCvServerWithoutVolume);
  // Apart from the 49-character server name this is a well-formed SERVER\VOL:PATH, so the length
  // is what gets it refused.
  EXPECT_EQ(CVParsePath(std::string(49, 'S') + "\\SYS:X", nullptr), kCvInvalidPath);
}

}  // namespace
}  // namespace ql::corvanet
