/*
 * Checks how a connection string is taken apart into transport, database id, server and path, and
 * which lengths are refused.
 */
#include "core/connection_string.h"

#include <gtest/gtest.h>

namespace ql::core {
namespace {

TEST(ConnectionStringTest, FormsParsedFromTheRight) {
  struct Case {
    const char* text;
    int slot;
    const char* server;
    const char* path;
    const char* id;
  };
  // The last part is a transport if its name is known in either case, otherwise it is the id. In
  // these cases the rest is split at a colon into server and path just when a transport was named:
  // "C:\DATA:ABC:FIL" gives "C" and "\DATA", but "SRV:ABC:XYZ" keeps "SRV:ABC" whole.
  const Case cases[] = {
      {"abc", -1, "", "", "ABC"},
      {"Q:\\DATA\\SET1:abc", -1, "Q:\\DATA\\SET1", "", "ABC"},
      {"abc:fil", 0, "", "", "ABC"},
      {"SRV:ABC:cvb", 1, "SRV", "", "ABC"},
      {"SRV:ABC:XYZ", -1, "SRV:ABC", "", "XYZ"},
      {"C:\\DATA:ABC:FIL", 0, "C", "\\DATA", "ABC"},
      {"host:/vol/data:ID1:in", 3, "host", "/vol/data", "ID1"},
      {"dir:", -1, "dir", "", ""},
  };
  for (const Case& c : cases) {
    const auto target = ParseConnectionString(c.text);
    ASSERT_TRUE(target) << c.text;
    EXPECT_EQ(c.slot, target->transportSlot) << c.text;
    EXPECT_EQ(c.server, target->server) << c.text;
    EXPECT_EQ(c.path, target->path) << c.text;
    EXPECT_EQ(c.id, target->databaseId) << c.text;
  }
  // The type is not slot + 1: slot 2 gives 4 and slot 3 gives 3.
  EXPECT_EQ(1, TransportTypeOfSlot(0));
  EXPECT_EQ(2, TransportTypeOfSlot(1));
  EXPECT_EQ(4, TransportTypeOfSlot(2));
  EXPECT_EQ(3, TransportTypeOfSlot(3));
  EXPECT_EQ(7, TransportTypeOfSlot(4));
}

TEST(ConnectionStringTest, TooLongStringsAndIdsAreRefusedNotCut) {
  EXPECT_FALSE(ParseConnectionString("dir:ABCDEFGHIJK"));
  EXPECT_TRUE(ParseConnectionString("dir:ABCDEFGHIJ"));
  // 60 + 1 + 7 = 68 characters are refused, and 67 still pass.
  EXPECT_FALSE(ParseConnectionString(std::string(60, 'd') + ":ABCDEFG"));
  EXPECT_TRUE(ParseConnectionString(std::string(59, 'd') + ":ABCDEFG"));
}

}  // namespace
}  // namespace ql::core
