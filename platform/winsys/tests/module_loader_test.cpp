/*
 * Loads modules in two forms, tables of functions registered in the program and shared objects on
 * disk, and checks lookup, usage counts and error codes. LoadLibrary answers a handle of at least
 * 32 or a smaller error code, so the tests check that bound before using a handle. Registered
 * modules belong to the whole process, so each test that registers one also frees and unregisters
 * it.
 */
#include <filesystem>
#include <fstream>

#include "platform/winsys/module_loader.h"
#include "platform/winsys/tests/test_support.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::winsys::testing {
namespace {

int StandInEntry11() { return 1234; }
int StandInTaskFind(int task) { return task * 2; }

TEST(ModuleLoaderTest, StandInsAnswerByNameAndOrdinalWithUsageCounts) {
  // The first entry can be found only by its ordinal 11, the second only by its name.
  RegisterModule("BWCC", {{"", 11, AsFarProc(&StandInEntry11)},
                          {"TaskFindHandle", 0, AsFarProc(&StandInTaskFind)}});
  // Directory, extension and case are ignored for a registered module, so this and the plain
  // "Bwcc" below give the same handle, with a usage count of 2.
  HINSTANCE h = LoadLibrary("C:\\WINDOWS\\SYSTEM\\bwcc.dll");
  ASSERT_GE(h, 32u);
  EXPECT_EQ(h, LoadLibrary("Bwcc"));
  EXPECT_EQ(2, GetModuleUsage(h));
  // The uint16_t type chooses the lookup by ordinal.
  auto entry = reinterpret_cast<int (*)()>(GetProcAddress(h, std::uint16_t{11}));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(1234, entry());
  auto find = reinterpret_cast<int (*)(int)>(GetProcAddress(h, "taskfindhandle"));
  ASSERT_NE(nullptr, find);
  EXPECT_EQ(42, find(21));
  EXPECT_EQ(nullptr, GetProcAddress(h, "Missing"));
  EXPECT_EQ(nullptr, GetProcAddress(h, std::uint16_t{12}));
  FreeLibrary(h);
  EXPECT_EQ(1, GetModuleUsage(h));
  FreeLibrary(h);
  // The module is still registered here, but with a count of 0 its handle no longer finds any
  // entry.
  EXPECT_EQ(0, GetModuleUsage(h));
  EXPECT_EQ(nullptr, GetProcAddress(h, std::uint16_t{11}));
  UnregisterModule("bwcc");
}

TEST(ModuleLoaderTest, SharedObjectsAreFoundByNameInTheirDirectory) {
  const std::string dir = QL_TEST_MODULE_DIR;
  // The old-style name is matched to the file tstmod.so in the same directory, as
  // GetModuleFileName shows further down.
  HINSTANCE h = LoadLibrary(dir + "/TSTMOD.DLL");
  ASSERT_GE(h, 32u);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(h, "ql_test_add"));
  ASSERT_NE(nullptr, add);
  EXPECT_EQ(5, add(2, 3));
  auto ord = reinterpret_cast<int (*)()>(GetProcAddress(h, std::uint16_t{11}));
  ASSERT_NE(nullptr, ord);
  EXPECT_EQ(11, ord());
  EXPECT_EQ(dir + "/tstmod.so", GetModuleFileName(h));
  FreeLibrary(h);
  EXPECT_EQ(0, GetModuleUsage(h));
}

// Plain globals, because the loader calls these functions through bare pointers that cannot carry
// any state. The test that uses the counters sets them to 0 first.
int entryCalls = 0;
int exitCalls = 0;
HINSTANCE entryInstance = 0;
BOOL CountingLibMain(HINSTANCE instance) {
  ++entryCalls;
  entryInstance = instance;
  return 1;
}
int CountingWep(int) { return ++exitCalls; }

TEST(ModuleLoaderTest, StandInEntryRunsOnFirstLoadAndExitOnLastFree) {
  entryCalls = exitCalls = 0;
  // The names matter: LibMain is called when the count goes from 0 to 1, and WEP when it returns
  // to 0. Loads and frees in between call neither.
  RegisterModule("VIEWLIB", {{"LibMain", 0, AsFarProc(&CountingLibMain)}, {"WEP", 0, AsFarProc(&CountingWep)}});
  HINSTANCE h = LoadLibrary("C:\\VIEW\\VIEWLIB.DLL");
  EXPECT_EQ(1, entryCalls);
  EXPECT_EQ(h, entryInstance);
  EXPECT_EQ(h, LoadLibrary("viewlib"));
  EXPECT_EQ(1, entryCalls);
  FreeLibrary(h);
  EXPECT_EQ(0, exitCalls);
  FreeLibrary(h);
  EXPECT_EQ(1, exitCalls);
  // Loaded again, it is entered again.
  FreeLibrary(LoadLibrary("viewlib"));
  EXPECT_EQ(2, entryCalls);
  EXPECT_EQ(2, exitCalls);
  UnregisterModule("viewlib");
}

TEST(ModuleLoaderTest, FailuresAnswerTheOldLoadersCodes) {
  EXPECT_EQ(kLoadFileNotFound, LoadLibrary("CVCALLS.DLL"));
  EXPECT_EQ(kLoadPathNotFound, LoadLibrary("/no/such/dir/CVIPXSPX.DLL"));
  const std::string folder = testsupport::FreshFolder("badmod");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded. It is found but is no shared object, which gives a different code from a missing file.
  std::ofstream(folder + "/junk.so") << "not an object";
  EXPECT_EQ(kLoadInvalidModule, LoadLibrary(folder + "\\JUNK.DLL"));
  EXPECT_LT(LoadLibrary(""), 32u);
}

}  // namespace
}  // namespace ql::winsys::testing
