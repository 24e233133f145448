/*
 * Runs a real child program to check starting, waiting, reaping and naming of tasks. The child
 * reports through files in a scratch folder, and its exit status of 7 shows that it finished its
 * work. The word splitter is tested without a process.
 */
#include "platform/task/task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ql::task {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TaskTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test runs at the same time apart.
  TaskTest() : dir_(fs::temp_directory_path() / ("ql_task_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~TaskTest() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(SplitCommandLine, WordsQuotesAndShellCharacters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLine("  a  b\tc "), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitCommandLine("x \"two words\" \"\""), (V{"x", "two words", ""}));
  // Shell syntax is text: it reaches the program as it stands.
  EXPECT_EQ(SplitCommandLine("p ;rm -rf $(x) |y"), (V{"p", ";rm", "-rf", "$(x)", "|y"}));
}

TEST_F(TaskTest, StartsWithoutShellAndReapsTheChild) {
  const fs::path out = dir_ / "args.txt";
  TaskHandle task = 0;
  ASSERT_EQ(StartProgram({QL_TASK_CHILD, "args", out.string(), "a;b", "$(echo x)"}, task), 0);
  EXPECT_NE(task, 0u);
  // The wait also reaps the child, which makes the exit status below available.
  EXPECT_TRUE(WaitForTaskEnd(task, 10000));
  EXPECT_FALSE(IsTaskAlive(task));
  EXPECT_EQ(ExitStatusOf(task), 7);
  EXPECT_EQ(ReadAll(out), "a;b\n$(echo x)\n");
}

TEST_F(TaskTest, MissingProgramAnswersStartCode) {
  // A value other than 0 shows that a failed start clears the handle.
  TaskHandle task = 5;
  EXPECT_EQ(StartProgram({(dir_ / "nope").string()}, task), kStartFileNotFound);
  EXPECT_EQ(task, 0u);
  EXPECT_EQ(StartProgram({}, task), kStartFileNotFound);
}

TEST_F(TaskTest, RunningTaskIsListedWithItsModuleName) {
  const fs::path started = dir_ / "started", release = dir_ / "release";
  TaskHandle task = 0;
  // The child holds until the release file exists, so the checks up to that point meet a running
  // process.
  ASSERT_EQ(StartProgram({QL_TASK_CHILD, "hold", started.string(), release.string()}, task), 0);
  EXPECT_TRUE(IsTaskAlive(task));
  const auto tasks = ListTasks();
  EXPECT_NE(std::find(tasks.begin(), tasks.end(), task), tasks.end());
  EXPECT_EQ(ModuleName(task), "QLCHILD");
  EXPECT_TRUE(ModuleNameMatches("qlchild.exe", ModuleName(task)));
  EXPECT_FALSE(ModuleNameMatches("OTHER.EXE", ModuleName(task)));
  // With 0 ms the wait only looks at the state and returns at once.
  EXPECT_FALSE(WaitForTaskEnd(task, 0));
  // Creating the file is the signal; the child looks for its existence, not its content.
  std::ofstream(release) << "go";
  EXPECT_TRUE(WaitForTaskEnd(task, 20000));
  EXPECT_FALSE(IsTaskAlive(task));
  // A reaped process has no executable link any more, so the name is empty.
  EXPECT_EQ(ModuleName(task), "");
  EXPECT_FALSE(IsTaskAlive(0));
}

}  // namespace
}  // namespace ql::task
