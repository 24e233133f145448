// The socket paths that pipe names stand for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/net/named_pipes.h"

namespace ql::net {
namespace {

// The server and the parts of the name are joined with dots into one lower-case file name. The
// folder need not exist, as only the text of the path is compared.
TEST(PipeNames, MapToSocketsInThePipeFolderAndNeverOutOfIt) {
  setenv("QL_PIPEDIR", "/run/pipes", 1);
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"\\\\DOCS\\PIPE\\TAVPIPE", "/run/pipes/docs.tavpipe"},
      {"\\\\Docs\\pipe\\Sub\\Name", "/run/pipes/docs.sub.name"},
      {"\\PIPE\\TAVPIPE", "/run/pipes/tavpipe"},
      {"\\\\DOCS\\PIPE\\..\\X", nullptr},
      {"\\\\..\\PIPE\\X", nullptr},
      {"\\\\DOCS\\FILES\\X", nullptr},
      {"C:\\PIPE\\X", nullptr},
      {"\\\\DOCS\\PIPE\\", nullptr},
      {"SRV\\PIPE\\TAVPIPE", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = PipeSocketPath(c.name);
    // Refused names are checked apart, because comparing a string with a null pointer is
    // undefined.
    if (c.path == nullptr) {
      EXPECT_EQ(path, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(path, c.path) << c.name;
    }
  }
  unsetenv("QL_PIPEDIR");
  // Without the folder setting even a valid name has no path.
  EXPECT_EQ(PipeSocketPath("\\PIPE\\TAVPIPE"), std::nullopt);
}

}  // namespace
}  // namespace ql::net
