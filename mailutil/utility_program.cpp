/*
 * Runs a utility from start to exit code around the callbacks in its UtilityProgram. The DOS
 * library starts first, then come banner, arguments, start-up and main step, and last the shutdown
 * and the flushing of both output streams. An early end travels as a ProgramEnd exception up to
 * RunUtility, so the steps in between need no exit paths of their own. The running program and its
 * name are kept in file-wide state for the usage text.
 */
#include "mailutil/utility_program.h"

#include <cctype>

#include "dos/dos_library.h"
#include "mailutil/arguments.h"
#include "mailutil/banner.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {
namespace {

// Holds the address only, so the program description must outlive every later call to ShowUsage.
const UtilityProgram* runningProgram = nullptr;

std::string& ProgramNameBuffer() {
  static std::string name;
  return name;
}

// The command line as the utility sees it: OEM text, entry 0 the program's DOS path.
std::vector<std::string> CommandLineOf(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    // A word that cannot be converted to OEM text is passed on with its original bytes.
    words.push_back(dosfs::Utf8ToOem(word).value_or(word));
  }
  if (words.empty()) words.emplace_back();
  if (const auto path = dosfs::ProgramPath()) words[0] = *path;
  return words;
}

void RunShutdownOnce(const UtilityProgram& program, int& exitCode) {
  if (program.shutdown == nullptr) return;
  try {
    program.shutdown();
  } catch (const ProgramEnd& end) {
    // An early end raised by the shutdown itself replaces the exit code the run had so far.
    exitCode = end.exitCode;
  }
}

}  // namespace

int RunUtility(const UtilityProgram& program, int argc, char** argv) {
  dos::StartDosLibrary();
  int exitCode = 0;
  try {
    ShowBanner(program.builtInName, program.versionCode, program.build);
    // The returned value is not used: a normal return leaves the exit code at 0, and another code
    // comes only from a ProgramEnd.
    ProcessArguments(program, CommandLineOf(argc, argv));
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  RunShutdownOnce(program, exitCode);
  Stream::StandardOutput().Flush();
  Stream::StandardError().Flush();
  return exitCode;
}

int ProcessArguments(const UtilityProgram& program, std::span<const std::string> commandLine) {
  runningProgram = &program;
  ProgramNameBuffer() = program.builtInName;
  if (!commandLine.empty() && !commandLine[0].empty())
    ProgramNameBuffer() = GetProgramBaseName(commandLine[0]);
  std::vector<std::string> arguments = ExpandArguments(commandLine);
  const int count = program.switches.empty() ? static_cast<int>(arguments.size())
                                             : ApplySwitchTable(arguments, program.switches);
  // The count includes the program path in entry 0, hence "<=": with two required arguments, a
  // count of 2 means one is missing and 3 is enough.
  if (count <= program.requiredArguments) {
    Stream::StandardOutput().Write("Required argument(s) missing.\n");
    ShowUsage();
  }
  if (program.startUtility != nullptr) program.startUtility(arguments[0]);
  return program.mainStep != nullptr ? program.mainStep(arguments) : 0;
}

const std::string& ProgramName() { return ProgramNameBuffer(); }

void ShowUsage() {
  if (runningProgram != nullptr && runningProgram->printUsage != nullptr) runningProgram->printUsage();
  EndProgram(kExitUsage);
}

void UsageSwitchHandler(std::string_view) { ShowUsage(); }

std::string GetProgramBaseName(std::string_view programPath) {
  // "C:\QL\TOOL.V2.EXE" is cut after the last backslash to "TOOL.V2.EXE", then at the first dot,
  // and comes out as "tool".
  const std::size_t cut = programPath.find_last_of("\\:/");
  std::string_view name = cut == std::string_view::npos ? programPath : programPath.substr(cut + 1);
  name = name.substr(0, name.find('.'));
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace ql::mailutil
