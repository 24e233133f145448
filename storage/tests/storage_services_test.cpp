#include "storage/storage_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/block_handles.h"
#include "core/byte_order.h"
#include "core/guarded_allocator.h"
#include "core/recording_hooks.h"
#include "core/session_context.h"
#include "core/session_globals.h"
#include "platform/dosfs/dosfs.h"
#include "storage/template_expander.h"

namespace ql::storage {
namespace {

// Until the later layers are connected the default form answers as if no application were
// configured for any document event and no client formatting existed.
TEST(DefaultStorageServices, AnswerAsWithoutApplications) {
  StorageServices& services = Services();
  std::string directory = "F:\\DOCS\\";
  EXPECT_EQ(services.RunLocationEvent(1, 36, 1, directory, "Word processor"), 0);
  EXPECT_EQ(directory, "F:\\DOCS\\");

  core::recording::Reset();
  EXPECT_EQ(services.RunDirectoryEvent(8, 36, 1, "F:\\DOCS\\"), -2);
  EXPECT_TRUE(core::recording::CallsOf("ShowErrorBox").empty());
  EXPECT_EQ(services.RunDirectoryEvent(9, 36, 1, "F:\\DOCS\\"), -1);
  EXPECT_EQ(core::recording::CallsOf("ShowErrorBox").size(), 1u);

  const std::uint8_t value[4] = {36, 0, 0, 0};
  EXPECT_EQ(services.FormatFieldValue(1, value), "") << "the recording hooks format nothing";
  EXPECT_TRUE(services.ResultListNumbers().empty());

  // Without a session context every item reads as zeros.
  std::uint8_t item[9] = {1, 2, 3};
  services.GetContextItem(1, item);
  for (std::uint8_t b : item) EXPECT_EQ(b, 0);
}

// %O: the directory of this test program, as drive C: (the host root) names it.
TEST(DefaultStorageServices, ProgramDirectoryIsTheProgramsDosDirectory) {
  unsetenv("QL_DRIVES");
  dosfs::ReloadEnvironment();
  std::string expected = "C:" + std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  for (char& c : expected) if (c == '/') c = '\\';
  EXPECT_EQ(Services().ProgramDirectory(), expected);
  std::string output;
  TemplateRequest request;
  request.templateText = "%Otuvex.exe";
  EXPECT_EQ(ExpandTemplate(request, output), 0);
  EXPECT_EQ(output, expected + "tuvex.exe");
}

TEST(DefaultStorageServices, ExpandWithoutADataset) {
  std::string output;
  TemplateRequest request;
  request.templateText = "cmd %P %N %D end";
  EXPECT_EQ(ExpandTemplate(request, output), 0);
  EXPECT_EQ(output, "cmd    end");
}

TEST(DefaultStorageServices, ResultListOfTheSession) {
  core::SessionGlobals session;
  core::SessionGlobals* previous = core::SwitchSession(&session);
  std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);

  auto* numbers = static_cast<std::uint8_t*>(core::Alloc_block(12));
  core::PutLe32(numbers, 5);
  core::PutLe32(numbers + 4, 17);
  core::PutLe32(numbers + 8, 99999999);
  std::uint8_t item[14] = {};
  core::PutLe32(item, core::RegisterBlock(numbers));
  core::PutLe32(item + 8, 3);
  core::SetContextItem(core::kCtxResultList, item);
  EXPECT_EQ(Services().ResultListNumbers(), (std::vector<std::uint32_t>{5, 17, 99999999}));

  core::PutLe32(item + 8, 1000);  // a count beyond the block reads only the block
  core::SetContextItem(core::kCtxResultList, item);
  EXPECT_EQ(Services().ResultListNumbers().size(), 3u);

  core::FreeContext();  // frees the result list too
  core::SwitchSession(previous);
}

}  // namespace
}  // namespace ql::storage
