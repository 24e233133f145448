/*
 * Runs what a program name stands for, chosen by its extension: a shell macro, the file-access
 * command inside this process, or a child program that is waited for. LaunchApplication checks the
 * name, saves the cursor shape and hands ordinary programs to RunChild. RunChild makes the word
 * list, gives up a network connection for the time of the child and calls RunAndWait, which finds
 * the host file and starts it. Failures found here go through Fail, which stores the error number
 * and gives -1.
 */
#include "dos/launcher.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/code_pages.h"
#include "core/connection.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "dos/entry_guard.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfs.h"
#include "storage/integration_runner.h"
#include "storage/oam_command.h"
#include "storage/text_case.h"

namespace ql::dos {
namespace {

constexpr int kErrNotFound = 2;
constexpr int kErrTooLong = 7;

std::string Upper(std::string_view text) {
  std::string out(text);
  storage::UpperInPlace(out);
  return out;
}

// The extension comes back with its dot and in upper case, so callers compare with upper-case text
// only: "C:\BIN\Edit.exe" gives ".EXE". In "C:\A.B\PROG" a backslash follows the last dot, so the
// dot belongs to a directory and the result is empty.
std::string ExtensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find_first_of("\\/:", dot) != std::string_view::npos)
    return {};
  return Upper(path.substr(dot));
}

int Fail(int error) {
  storage::SetLastSystemError(error);
  return -1;
}

// Takes the first "%dos" or "%DOS" out of the text, with a ":mem" or ":MEM" right after it.
void RemoveDosMarker(std::string& text) {
  std::size_t at = std::string::npos;
  // Another "%" in the text is passed over until one is followed by the marker's letters. Mixed
  // case such as "%Dos" does not count, and a second marker stays in the text.
  for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
    const std::string_view rest = std::string_view(text).substr(i + 1, 3);
    if (rest == "dos" || rest == "DOS") {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return;
  const std::string_view suffix = std::string_view(text).substr(at + 4, 4);
  // In "/a %DOS:MEM x" the marker starts at 3 and 8 characters go, leaving two blanks side by
  // side, which SplitAtBlanks treats as one gap.
  text.erase(at, suffix == ":mem" || suffix == ":MEM" ? 8 : 4);
}

// Only the blank separates words; tabs and quotation marks are ordinary characters, so a quoted
// argument with a blank in it becomes two words.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

bool IsExecutableFile(const std::string& host) { return ::access(host.c_str(), X_OK) == 0; }

// The host file of a program named in the DOS code page. Programs of this system have no
// extension on the host, so a ".EXE" or ".COM" name is also looked for without it.
std::optional<std::string> FindProgram(const std::string& oemName) {
  std::vector<std::string> names{oemName};
  const std::string extension = ExtensionOf(oemName);
  if (extension == ".EXE" || extension == ".COM") names.push_back(oemName.substr(0, oemName.size() - 4));
  const bool hasDirectory = oemName.find_first_of("\\/:") != std::string::npos;
  for (const std::string& name : names) {
    // Tried for names with and without a directory, so a program in the current directory wins
    // over one in PATH.
    if (auto host = dosfs::HostPath(name, true); host && IsExecutableFile(*host)) return host;
  }
  if (hasDirectory) return std::nullopt;
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "";
  for (std::size_t at = 0; at <= directories.size();) {
    const std::size_t end = std::min(directories.find(':', at), directories.size());
    const std::string directory = directories.substr(at, end - at);
    at = end + 1;
    if (directory.empty()) continue;
    // For "QL.EXE" each directory is tried with QL.EXE, ql.exe, QL and ql, in that order, before
    // the next directory has its turn.
    for (const std::string& name : names) {
      std::string lower = dosfs::OemToUtf8(name);
      // Only letters A to Z: the name is UTF-8 here.
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      for (const std::string& candidate : {dosfs::OemToUtf8(name), lower}) {
        const std::string host = directory + "/" + candidate;
        if (IsExecutableFile(host)) return host;
      }
    }
  }
  return std::nullopt;
}

// Starts words[0] with the words as its arguments and waits: its exit code, or -1.
int RunAndWait(std::vector<std::string> words) {
  // The list must not be empty; RunChild refuses an empty one before it gets here.
  const auto host = FindProgram(words[0]);
  if (!host) return Fail(kErrNotFound);
  words[0] = *host;
  // Starts at 1 because words[0] is already a host path; converting it again would damage letters
  // outside ASCII.
  for (std::size_t i = 1; i < words.size(); ++i) words[i] = dosfs::OemToUtf8(words[i]);
  task::TaskHandle child = 0;
  if (const int code = task::StartProgram(words, child); code != 0) return Fail(code);
  // The wait is repeated until the child has ended, so there is no limit on how long it may run.
  while (!task::WaitForTaskEnd(child, 1000)) {
  }
  return task::ExitStatusOf(child);
}

// Closes the connection of a network transport for the time of a child (the child gets the
// network); the local transport and host mode keep theirs. True when it was closed.
bool CloseForChild() {
  const int type = core::CurrentRequestState().transportType;
  // The context is asked for its host mode word only when a context exists.
  const bool hostMode = core::ContextExists() && core::GetContextWord(core::kCtxHostMode) != 0;
  if (type <= core::kTransportFil || hostMode) return false;
  core::close_connection();
  return true;
}

int RunChild(std::string path, std::string argumentText) {
  const std::string extension = ExtensionOf(path);
  const bool program = extension == ".EXE" || extension == ".COM" || extension == ".DLL";
  // Only the ending changes: "TOOL.DLL" is started as "TOOL.EXE". The variable extension keeps its
  // old value, but program is already decided.
  if (extension == ".DLL") path.replace(path.size() - 4, 4, ".EXE");
  RemoveDosMarker(argumentText);
  std::vector<std::string> words;
  if (program) {
    words = SplitAtBlanks(core::AnsiToOem(argumentText));
    // Counted before the program name is put in front, so the limit is for the arguments alone.
    // The name is added as one word and may contain blanks.
    if (words.size() > kMaxArgumentWords) return Fail(kErrTooLong);
    words.insert(words.begin(), core::AnsiToOem(path));
  } else {
    // Here the path is split along with the arguments, so the first word of the whole line is the
    // program and blanks in the path divide it.
    const std::string commandLine = path + " " + argumentText;
    if (commandLine.size() > kMaxCommandLine) return Fail(kErrTooLong);
    words = SplitAtBlanks(core::AnsiToOem(commandLine));
  }
  // A blank path names no program to start.
  if (words.empty()) return Fail(kErrNotFound);
  // Done after the checks above, so a refused command line leaves the connection untouched.
  const bool reopen = CloseForChild();
  // Paired with the negated call after the child. There must be no return between the two, even
  // when the child could not be started.
  core::TouchFileHandle(core::kReservation);
  const int result = RunAndWait(std::move(words));
  // ReopenConnection is called only if CloseForChild closed the connection; one that was kept
  // counts as reopened.
  const bool reopened = !reopen || ReopenConnection() == 0;
  core::TouchFileHandle(-core::kReservation);
  if (!reopened) core::FatalError(core::kFatalWithText, core::LastErrorText());
  return result;
}

}  // namespace

int LaunchApplication(bool, std::string_view programSpec, std::span<char> arguments,
                      task::TaskHandle* taskOut) {
  // The child has ended by the time this function returns, so there is no running task to hand
  // out.
  if (taskOut != nullptr) *taskOut = 0;
  if (programSpec.size() > kMaxProgramSpec) return Fail(kErrTooLong);
  const std::string path(programSpec);
  // The text ends at the first zero byte or at the end of the buffer, which therefore need not be
  // terminated.
  const std::string argumentText(arguments.data(), strnlen(arguments.data(), arguments.size()));
  const int cursor = core::hooks::GetCursorShape();
  const std::string extension = ExtensionOf(path);
  int result = 0;
  if (extension == ".SHM") {
    console::Write(core::AnsiToOem(path) + "\n");
    core::hooks::SendShellMacro(core::AnsiToOem(argumentText).c_str());
    core::hooks::ReadMenuKey();
  } else if (extension == ".INT") {
    const std::string name = Upper(path.substr(0, path.size() - 4));
    const std::size_t cut = name.find_last_of("\\:");
    // Directory and extension are dropped before the comparison: "C:\QL\qloam.int" is compared as
    // "QLOAM". The command receives the caller's own buffer, not the copy.
    result = (cut == std::string::npos ? name : name.substr(cut + 1)) == "QLOAM"
                 ? storage::RunQloamCommand(arguments)
                 : Fail(kErrNotFound);
  } else {
    result = RunChild(path, argumentText);
  }
  // Reached from each branch, failed ones included, so whatever ran cannot leave its own cursor
  // shape behind.
  core::hooks::SetCursorShape(cursor);
  return result;
}

}  // namespace ql::dos
