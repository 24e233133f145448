// The dotted address form and the HOSTS table: comments, lines without a name, the alias
// limit, and the file found in the current directory or else along PATH.
#include <cstdlib>
#include <filesystem>

#include "dos/hosts_table.h"
#include "dos/tests/net/net_fixture.h"
#include "platform/dosfs/dosfs.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

TEST(ParseIpAddress, ReadsTwoToFourNumbersAndRefusesEverythingElse) {
  const struct {
    const char* text;
    IpAddress expected;
  } cases[] = {
      {"10.1.2.3", MakeIpAddress(10, 1, 2, 3)}, {"10.1.2", MakeIpAddress(10, 0, 1, 2)},
      {"10.2", MakeIpAddress(10, 0, 0, 2)},     {"127.1", MakeIpAddress(127, 0, 0, 1)},
      {"10", kNoIpAddress},                     {"300.1.1.1", kNoIpAddress},
      {"1.2.3.4.5", kNoIpAddress},              {"1.2.example.com", kNoIpAddress},
      {"1..2", kNoIpAddress},                   {"", kNoIpAddress},
      {"-1.2.3.4", kNoIpAddress},               {"255.255.255.255", kNoIpAddress},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpAddress(c.text), c.expected) << c.text;
}

class HostsTableTest : public NetTest {
 protected:
  // path_ is set only by SetDosPath, so tests that leave PATH alone skip the restore. PATH belongs
  // to the whole process and would otherwise leak into later tests.
  void TearDown() override {
    if (path_) setenv("PATH", path_->c_str(), 1);
    NetTest::TearDown();
  }
  // Call it once per test: a second call would save the first call's value as the one to restore.
  void SetDosPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) path_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  std::optional<std::string> path_;
};

TEST_F(HostsTableTest, SkipsCommentsAndLinesWithoutANameAndKeeps34Aliases) {
  std::string aliases;
  // The finished line is 13 + 9 * 7 + 31 * 8 = 324 characters, below the 511 at which a line is
  // split, so only the alias limit can cut it.
  for (int i = 1; i <= 40; ++i) aliases += " alias" + std::to_string(i);
  testsupport::WriteWholeFile(HostPath("hosts"),
                              "# the office\r\n"
                              "10.0.0.1\r\n"
                              "10.0.0.2\tdocs\tDocs.Office  # the data server\r\n"
                              "10.0.0.9 docs\r\n"
                              "bad.address broken\r\n"
                              "10.0.0.3 many" + aliases + "\r\n");
  const HostEntry* docs = FindHostByName("docs");
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(docs->addresses, std::vector<IpAddress>{MakeIpAddress(10, 0, 0, 2)});
  EXPECT_EQ(docs->aliases, std::vector<std::string>{"Docs.Office"});
  EXPECT_EQ(FindHostByName("DOCS"), nullptr);  // names compare exactly
  ASSERT_NE(FindHostByName("Docs.Office"), nullptr);
  ASSERT_NE(FindHostByName("broken"), nullptr);
  // An unreadable address does not drop the line; its name stays, with kNoIpAddress.
  EXPECT_EQ(FindHostByName("broken")->addresses[0], kNoIpAddress);
  const HostEntry* many = FindHostByName("alias34");
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->aliases.size(), 34u);
  EXPECT_EQ(FindHostByName("alias35"), nullptr);
  EXPECT_EQ(FindHostByName("#"), nullptr);
  EXPECT_EQ(FindHostByAddress(MakeIpAddress(10, 0, 0, 3)), "many");
  EXPECT_EQ(FindHostByAddress(MakeIpAddress(10, 0, 0, 1)), std::nullopt);
}

TEST_F(HostsTableTest, ALineLongerThan511CharactersGoesOnAsTheNextLine) {
  // The tail after 511 characters is read as a line of its own: "10.0.0.5 tail".
  const std::string first = "10.0.0.4 head" + std::string(511 - 13, ' ');
  // 13 characters and 498 blanks make exactly 511. Read as one line, tail would be an alias of
  // head and have the address 10.0.0.4.
  testsupport::WriteWholeFile(HostPath("hosts"), first + "10.0.0.5 tail\n");
  ASSERT_NE(FindHostByName("tail"), nullptr);
  EXPECT_EQ(FindHostByName("tail")->addresses[0], MakeIpAddress(10, 0, 0, 5));
}

TEST_F(HostsTableTest, IsFoundAlongPathWhenTheCurrentDirectoryHasNone) {
  std::filesystem::create_directories(HostPath("net/etc"));
  testsupport::WriteWholeFile(HostPath("net/etc/hosts"), "10.0.0.7 remote\n");
  // The first folder does not exist, so the search has to go on to the second, which ends in a
  // backslash and differs in case from the host folder.
  SetDosPath("C:\\NOWHERE;C:\\NET\\ETC\\");
  ASSERT_NE(FindHostByName("remote"), nullptr);
  // The path found is kept: a HOSTS file made later in the current directory is not read.
  testsupport::WriteWholeFile(HostPath("hosts"), "10.0.0.8 local\n");
  EXPECT_EQ(FindHostByName("local"), nullptr);
  EXPECT_NE(FindHostByName("remote"), nullptr);
}

}  // namespace
}  // namespace ql::dos::testing
