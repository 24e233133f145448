/*
 * Runs LaunchApplication with the kinds of program path it takes: a program file, a .DDE name that
 * goes to a recorded hook, a procedure in a library module, and QLOAM.INT. The fixture sets up the
 * drives, and its Launch puts the arguments into a 1024-byte area that the callee can overwrite
 * with its answer. Further tests find running tasks by module name, read the settings file's
 * application table and check the markers that follow a %WIN: word.
 */
#include "storage/integration_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/recording_hooks.h"
#include "platform/dosfs/dosfs.h"
#include "platform/task/task.h"
#include "platform/winsys/module_loader.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;

int lastCallArguments = 0;
// IntegrationEntry is a plain function that knows no test object, so it leaves its arguments here.
// The array starts as zeros and at most 159 of its 160 bytes are written, so the text stays
// terminated.
char lastArguments[160];
int IntegrationEntry(char* arguments) {
  ++lastCallArguments;
  std::strncpy(lastArguments, arguments, sizeof lastArguments - 1);
  return 0x12345;  // a 16-bit answer: the high bits go
}

// Drive B: holds the test child program; drive Q: a fresh directory.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : root_(fs::temp_directory_path() / ("ql_runner_" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    child_ = fs::path(QL_TASK_CHILD).filename().string();
    ::setenv("QL_DRIVES", ("C=/;Q=" + root_.string() + ";B=" + fs::path(QL_TASK_CHILD).parent_path().string()).c_str(), 1);
    // The drive table comes from QL_DRIVES and has to be read again after the variable changes;
    // the destructor does the same once it is unset.
    dosfs::ReloadEnvironment();
  }
  ~RunnerTest() override {
    ::unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
    fs::remove_all(root_);
  }
  int Launch(bool wait, const std::string& programPath, const std::string& arguments,
             task::TaskHandle* task = nullptr) {
    // Refilled for each launch, so no answer of an earlier call remains and the arguments end in a
    // null. They must be shorter than 1024 bytes.
    area_.assign(1024, '\0');
    std::memcpy(area_.data(), arguments.data(), arguments.size());
    return LaunchApplication(wait, programPath, area_, task);
  }
  std::string Read(const std::string& name) {
    // A file that is missing reads as an empty text.
    std::ifstream in(root_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  FakeServices services;
  fs::path root_;
  std::string child_;
  std::vector<char> area_;
};

TEST_F(RunnerTest, ProgramGetsItsWordsAndIsWaitedFor) {
  const std::string programPath = "B:\\" + child_ + ".EXE";
  ASSERT_EQ(Launch(true, programPath, "args Q:\\OUT.TXT one %WIN:QLCHILD.EXE two;$(x)"), 0);
  // Waited for: the file is complete; the option word was cut out, shell text passed as is.
  EXPECT_EQ(Read("out.txt"), "one\ntwo;$(x)\n");
  // A mixed-case option word is not one: it reaches the program.
  ASSERT_EQ(Launch(true, programPath, "args Q:\\OUT.TXT %Win:X.EXE"), 0);
  EXPECT_EQ(Read("out.txt"), "%Win:X.EXE\n");
}

TEST_F(RunnerTest, StartedProgramsTaskIsFoundByModuleName) {
  task::TaskHandle task = 99;
  // The child keeps running until the file RELEASE appears, so its task stays alive for the
  // lookups below.
  ASSERT_EQ(Launch(false, "B:\\" + child_, "hold Q:\\STARTED Q:\\RELEASE", &task), 0);
  ASSERT_GT(task, 1u);
  EXPECT_TRUE(task::IsTaskAlive(task));
  ApplicationTaskMarkers markers;
  // The %WIN: name decides here, not the document path at the start of the command.
  EXPECT_EQ(FindApplicationTask("c:\\x\\doc.txt %WIN:QLCHILD.EXE:INT", 0, &markers), task);
  EXPECT_TRUE(markers.integrated);
  EXPECT_FALSE(markers.multiInstance);
  EXPECT_EQ(FindApplicationTask("B:\\QLCHILD.EXE doc.txt", task), task);
  EXPECT_EQ(FindApplicationTask("B:\\OTHER.EXE doc.txt", task), 0u);
  // The settings file's application table names the module's application.
  ::setenv("QL_WINDIR", root_.c_str(), 1);
  // The key is the child's module name. Of the value just the part before the comma counts, in
  // upper case, so "Writer,extra" gives "WRITER".
  std::ofstream(root_ / "rurorera.ini") << "[AppTable]\r\n" << child_ << "=Writer,extra\r\n";
  std::string application = "OTHER";
  // A nonzero answer says that the name was changed, here from OTHER to WRITER. The second call
  // finds it right already and answers 0, as does a call without a task.
  EXPECT_NE(CheckAppTable(task, application), 0);
  EXPECT_EQ(application, "WRITER");
  EXPECT_EQ(CheckAppTable(task, application), 0);
  EXPECT_EQ(CheckAppTable(0, application), 0);
  ::unsetenv("QL_WINDIR");
  std::ofstream(root_ / "release") << "go";
  EXPECT_TRUE(task::WaitForTaskEnd(task, 20000));
  EXPECT_EQ(FindApplicationTask("B:\\QLCHILD.EXE doc.txt", task), 0u);
}

TEST_F(RunnerTest, DdeOpenGoesToTheHook) {
  core::recording::Reset();
  core::recording::SetResult("OpenDocumentByDde", 1601);
  EXPECT_EQ(Launch(true, "WRITER.DDE", "Q:\\DOC.TXT %WIN:WRITER.EXE"), -1);
  EXPECT_EQ(LastSystemError(), 1601);
  core::recording::SetResult("OpenDocumentByDde", 0);
  // Starts as 7 so that the 0 expected below proves the launch wrote to it.
  task::TaskHandle task = 7;
  EXPECT_EQ(Launch(false, "AmiProDocument.dde", "Q:\\DOC.TXT", &task), 0);
  EXPECT_EQ(task, 0u);  // no running application of that module
  const auto calls = core::recording::CallsOf("OpenDocumentByDde");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[0], "WRITER");
  EXPECT_EQ(calls[0].args[2], "open");
  EXPECT_EQ(calls[0].args[3], "Q:\\DOC.TXT ");  // the option word is cut out, its blank stays
  EXPECT_TRUE(core::recording::CallsOf("QLSETDOCINFO").empty());  // that application is not told
  core::recording::Reset();
}

TEST_F(RunnerTest, ModuleNamesAndMarkers) {
  ApplicationTaskMarkers m;
  EXPECT_EQ(ApplicationModuleName("x %WIN:WRITER.EXE:MULTINST y", &m), "WRITER.EXE");
  EXPECT_TRUE(m.multiInstance);
  EXPECT_FALSE(m.integrated);
  EXPECT_EQ(ApplicationModuleName("x %win:lib.dll:INTX", &m), "LIB.DLL");
  EXPECT_FALSE(m.integrated);  // ":INTX" is not the marker
  // Without a %WIN: word the name comes from the program path, with .EXE added when it has no
  // extension. A single bare word gives no name.
  EXPECT_EQ(ApplicationModuleName("C:\\WIN\\NOTEPAD.EXE a.txt", nullptr), "NOTEPAD.EXE");
  EXPECT_EQ(ApplicationModuleName("C:\\WIN\\NOTEPAD a.txt", nullptr), "NOTEPAD.EXE");
  EXPECT_EQ(ApplicationModuleName("NOTEPAD", nullptr), "");
}

TEST_F(RunnerTest, FailuresOfEachKind) {
  services.strings[714] = "Cannot run";
  services.strings[615] = "procedure not found";
  // DOS error 2 is "file not found"; the number also ends the error text.
  EXPECT_EQ(Launch(true, "B:\\NOPE.EXE", "a"), -1);
  EXPECT_EQ(LastSystemError(), 2);
  EXPECT_EQ(services.LastErrorText(), "Cannot run B:\\NOPE.EXE: 2");

  winsys::RegisterModule("INTEGLIB", {{"RUN", 0, winsys::AsFarProc(IntegrationEntry)}});
  EXPECT_EQ(Launch(true, "INTEGLIB.DLL:RUN", "doc 1"), 0x2345);
  EXPECT_STREQ(lastArguments, "doc 1");
  // The error text puts the procedure name before the colon, so an empty name leaves the colon in
  // front.
  EXPECT_EQ(Launch(true, "INTEGLIB.DLL", "doc"), -1);  // the empty procedure name
  EXPECT_EQ(services.LastErrorText(), ":procedure not found");
  EXPECT_EQ(LastSystemError(), -1);
  EXPECT_EQ(Launch(true, "MISSINGLIB.DLL:RUN", "doc"), -1);
  // Values below 32 are the error range of the Windows LoadLibrary call.
  EXPECT_LT(LastSystemError(), 32);
  // The registration is not tied to the fixture, so the test has to take it back itself.
  winsys::UnregisterModule("INTEGLIB");

  // Cleared first, so that the 0 checked below shows that a refused .INT name sets no system
  // error.
  SetLastSystemError(0);
  EXPECT_EQ(Launch(true, "OTHER.INT", "8 Q:\\"), -1);
  EXPECT_EQ(LastSystemError(), 0);
  EXPECT_EQ(Launch(true, "qloam.int", "8 Q:\\"), 0);
  // An unknown command number answers 1, and its code replaces the arguments in the area.
  EXPECT_EQ(Launch(true, "QLOAM.INT", "99 x"), 1);
  EXPECT_STREQ(area_.data(), "ERROR727");
}

}  // namespace
}  // namespace ql::storage
