/*
 * Starts an outside application from a program path and an argument text, and finds the task that
 * application runs in. LaunchApplication first cuts the %WIN option out of the arguments, then
 * lets the path's extension choose between a DDE open, a library procedure, a built-in command and
 * a started program. The option comes back into play when a task must be found:
 * ApplicationModuleName turns it, or the command itself, into a module name, and
 * FindApplicationTask compares that with the running tasks. The last error code, a replacement
 * launcher and one held library live in file-wide variables between calls.
 */
#include "storage/integration_runner.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/code_pages.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/program_state.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/module_loader.h"
#include "platform/winsys/profile.h"
#include "storage/current_document.h"
#include "storage/context_items.h"
#include "storage/document_events.h"
#include "storage/oam_command.h"
#include "storage/storage_services.h"

namespace ql::storage {
namespace {

inline constexpr int kProcedureMissingText = 615;
inline constexpr int kCannotRunText = 714;
inline constexpr std::size_t kOptionLength = 49;
inline constexpr std::size_t kModuleNameLength = 12;

// A successful launch does not reset this, so the code means something only right after a failure.
int lastSystemError = 0;
ApplicationLauncher installedLauncher = nullptr;
// Stays loaded after its procedure returns, and is freed when a different library takes its place.
winsys::HINSTANCE integrationLibrary = 0;

// A library procedure of an integration: the argument text in, a 16-bit answer out.
using IntegrationProcedure = int (*)(char* arguments);

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Four characters are taken from the last dot, so "MAIL.DLL:START" gives ".DLL" and a procedure
// name behind the extension does not disturb the choice.
std::string ExtensionOf(std::string_view programPath) {
  const auto dot = programPath.rfind('.');
  return dot == std::string_view::npos ? std::string() : Upper(programPath.substr(dot, 4));
}

// Cuts the "%win"/"%WIN" word out of the argument text (its characters only).
std::string CutOptionText(std::span<char> arguments) {
  std::string text(arguments.data(), strnlen(arguments.data(), arguments.size()));
  auto at = text.find("%win");
  if (at == std::string::npos) at = text.find("%WIN");
  if (at == std::string::npos) return {};
  // An option at the very end has no blank after it, and the minimum turns npos into the text's
  // length. "A.DOC %WIN:EDIT.EXE /r" yields "%WIN:EDIT.EXE" and leaves "A.DOC" and "/r" with both
  // blanks between them.
  const auto end = std::min(text.find(' ', at), text.size());
  const std::string option = text.substr(at, std::min(end - at, kOptionLength));
  text.erase(at, end - at);
  // Clears the length of the old text and its terminator before the shorter text goes in, so no
  // tail of the old one stays behind. An option was found, so the area holds at least four
  // characters and size() - 1 cannot wrap.
  std::memset(arguments.data(), 0, std::min(arguments.size(), text.size() + (end - at) + 1));
  std::memcpy(arguments.data(), text.data(), std::min(text.size(), arguments.size() - 1));
  return option;
}

void ShowLaunchFailure(std::string_view programPath, int code) {
  const std::string text = Services().GetString(kCannotRunText) + " " + std::string(programPath) +
                           ": " + std::to_string(code);
  Services().SetLastErrorText(text);
  Services().ShowErrorBox(text, 2);
}

// The host program of a DOS program path; a ".EXE" name that is not there is also
// looked for without its extension, as programs on this system have none.
std::optional<std::string> HostProgram(std::string_view programPath) {
  const std::string dos = core::AnsiToOem(programPath);
  if (auto host = dosfs::HostPath(dos, true)) return host;
  if (ExtensionOf(programPath) == ".EXE")
    return dosfs::HostPath(dos.substr(0, dos.size() - 4), true);
  return std::nullopt;
}

bool HasTerminatorAt(const std::string& text, std::size_t at) {
  return at >= text.size() || text[at] == ':' || text[at] == ' ' || text[at] == '\r' || text[at] == '\n';
}

// A marker counts only as a whole word, so the search goes on after a false hit: in
// "EDIT.EXE:INTRA:INT" the ":INT" at 8 is followed by R and fails, while the one at 14 ends the
// text and succeeds.
bool HasMarker(const std::string& winPart, std::string_view marker) {
  for (auto at = winPart.find(marker); at != std::string::npos; at = winPart.find(marker, at + 1))
    if (HasTerminatorAt(winPart, at + marker.size())) return true;
  return false;
}

int RunProgram(bool wait, std::string_view programPath, std::span<char> arguments,
               const std::string& option, task::TaskHandle* taskOut) {
  const std::string argumentText(arguments.data(), strnlen(arguments.data(), arguments.size()));
  const auto host = HostProgram(programPath);
  std::vector<std::string> words = task::SplitCommandLine(argumentText);
  task::TaskHandle started = 0;
  // Preset so that a program without a host path takes the same failure branch as one that would
  // not start.
  int code = task::kStartFileNotFound;
  if (host) {
    // The host path goes in after the split, as one word, so blanks in it do not break it up.
    words.insert(words.begin(), *host);
    code = task::StartProgram(words, started);
  }
  if (code != 0) {
    lastSystemError = code;
    ShowLaunchFailure(programPath, code);
    return -1;
  }
  // A task whose module is "123W" cannot be told apart from its other instances.
  const bool identified = task::ModuleName(started) != "123W";
  // Messages are pumped between the waits, so the program goes on handling its own events
  // meanwhile. An unidentified task is not waited for.
  if (wait) {
    if (identified)
      while (!task::WaitForTaskEnd(started, 50)) core::hooks::PumpMessages();
    return 0;
  }
  if (taskOut == nullptr) return 0;
  if (identified) {
    *taskOut = started;
    return 0;
  }
  // Puts the cut-out option back, since its module name, when it has one, is preferred in the
  // search. No blank is needed before it because "%WIN:" is looked for anywhere in the text.
  const std::string commandLine = std::string(programPath) + " " + argumentText + option;
  const task::TaskHandle found = FindApplicationTask(commandLine, 0);
  *taskOut = found != 0 ? found : 1;
  return 0;
}

}  // namespace

int LastSystemError() { return lastSystemError; }
void SetLastSystemError(int code) { lastSystemError = code; }

void SetApplicationLauncher(ApplicationLauncher launcher) { installedLauncher = launcher; }

int LaunchApplication(bool wait, std::string_view programPath, std::span<char> arguments,
                      task::TaskHandle* taskOut) {
  // An installed launcher takes over completely: it gets the arguments with the option still in
  // them, and must set the task and the cursor itself.
  if (installedLauncher != nullptr) return installedLauncher(wait, programPath, arguments, taskOut);
  if (taskOut != nullptr) *taskOut = 0;
  // The branches below set result and do not return, so that the busy cursor is taken back at the
  // end on success and failure alike.
  core::hooks::SetBusyCursor(1);
  const std::string option = CutOptionText(arguments);
  const std::string extension = ExtensionOf(programPath);
  int result = -1;
  if (extension == ".DDE") {
    const std::string application(programPath.substr(0, programPath.rfind('.')));
    task::TaskHandle found = 0;
    if (taskOut != nullptr) {
      // With no option in the arguments the module name is empty and the answer is 0, so the open
      // below starts with no known task.
      found = FindApplicationTask(option, 0);
      *taskOut = found;
      if (Upper(application).substr(0, 14) != "AMIPRODOCUMENT") {
        std::uint8_t info[kCurrentDocumentSize] = {};
        Services().GetContextItem(ctx::kLaunchDocInfo, info);
        // The name at offset 17 may fill all nine bytes without a terminator, hence the bounded
        // length.
        const std::string dataset(reinterpret_cast<const char*>(info + 17), strnlen(reinterpret_cast<const char*>(info + 17), 9));
        core::hooks::QLSETDOCINFO(dataset.c_str(), arguments.data());
        core::hooks::STORESELECT(0, 0);
      }
    }
    std::uint32_t ddeTask = found;
    const int answer = core::hooks::OpenDocumentByDde(application.c_str(), core::MainWindow(), "open",
                                                      arguments.data(), &ddeTask);
    if (answer != 0) {
      lastSystemError = answer;
      result = -1;
    } else {
      if (taskOut != nullptr && found != 0) *taskOut = found;
      result = 0;
    }
  } else if (extension == ".DLL") {
    std::string library(programPath);
    std::string procedure;
    // A colon at index 1 belongs to a drive letter. "C:\LIB\MAIL.DLL:START" splits at 15, while
    // "C:\LIB\MAIL.DLL" stays whole with an empty procedure name.
    if (const auto colon = library.rfind(':'); colon != std::string::npos && colon > 1) {
      procedure = library.substr(colon + 1);
      library.resize(colon);
    }
    const winsys::HINSTANCE handle = winsys::LoadLibrary(library);
    // By the Windows convention a module handle of 32 or less is an error code, so it is reported
    // as such.
    if (handle <= 32) {
      lastSystemError = static_cast<int>(handle);
      ShowLaunchFailure(programPath, static_cast<int>(handle));
      result = -1;
    } else {
      // Exactly one hold on one library remains after this step. Loading the held library again
      // added a second hold, which is given back; another library replaces the held one.
      if (integrationLibrary != 0 && integrationLibrary != handle) winsys::FreeLibrary(integrationLibrary);
      else if (integrationLibrary == handle) winsys::FreeLibrary(handle);  // one hold is enough
      integrationLibrary = handle;
      auto call = reinterpret_cast<IntegrationProcedure>(winsys::GetProcAddress(handle, procedure));
      if (call == nullptr) {
        const std::string text = procedure + ":" + Services().GetString(kProcedureMissingText);
        Services().SetLastErrorText(text);
        Services().ShowErrorBox(text, 2);
        lastSystemError = -1;
        result = -1;
      } else {
        // The three calls here are matched by three with the negative value after the procedure,
        // so both loops must keep the same count.
        for (int i = 0; i < 3; ++i) core::TouchFileHandle(254);
        // Only the low 16 bits count, with their sign: 65535 becomes -1.
        result = static_cast<std::int16_t>(call(arguments.data()));
        for (int i = 0; i < 3; ++i) core::TouchFileHandle(-254);
        if (taskOut != nullptr) *taskOut = 0;
      }
    }
  } else if (extension == ".INT") {
    // The whole path before the dot is compared, so a directory in front of the name makes it an
    // unknown command, which answers -1.
    const std::string name = Upper(programPath.substr(0, programPath.rfind('.')));
    result = name == "QLOAM" ? RunQloamCommand(arguments) : -1;
  } else {
    result = RunProgram(wait, programPath, arguments, option, taskOut);
  }
  core::hooks::SetBusyCursor(0);
  return result;
}

// Tries three sources in turn: the file name in the %WIN: option, the first ".EXE" in the command,
// and the first word with ".EXE" added when it has no dot.
std::string ApplicationModuleName(std::string_view command, ApplicationTaskMarkers* markers) {
  const std::string copy = Upper(command);
  std::string name;
  if (const auto win = copy.find("%WIN:"); win != std::string::npos) {
    const std::string part = copy.substr(win + 5);
    auto ext = part.find(".EXE");
    if (ext == std::string::npos) ext = part.find(".DLL");
    const auto blank = part.find(' ');
    // The extension must lie before the first blank, or a program named in a later argument would
    // be taken for the option's own.
    if (ext != std::string::npos && (blank == std::string::npos || ext < blank)) {
      const auto colon = part.rfind(':', ext);
      const std::size_t start = colon == std::string::npos ? 0 : colon + 1;
      name = part.substr(start, std::min(ext + 4 - start, kModuleNameLength));
      name = name.substr(0, name.find_first_of(" :"));
    }
    if (markers != nullptr) {
      const std::string winPart = part.substr(0, blank);
      markers->integrated = HasMarker(winPart, ":INT");
      markers->multiInstance = HasMarker(winPart, ":MULTINST");
    }
  }
  if (!name.empty()) return name;
  // "C:\APPS\EDIT.EXE A.DOC" starts at 8, takes the twelve characters "EDIT.EXE A.D" and is cut at
  // the blank to "EDIT.EXE".
  if (const auto ext = copy.find(".EXE"); ext != std::string::npos) {
    const auto slash = copy.rfind('\\', ext);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    name = copy.substr(start, kModuleNameLength);
    return name.substr(0, name.find_first_of(" /\n"));
  }
  const auto cut = copy.find_first_of(" /");
  // A lone word without a blank or slash after it names no module: "EDIT" gives an empty name,
  // "EDIT A.DOC" gives "EDIT.EXE".
  if (cut == std::string::npos) return {};
  std::string program = copy.substr(0, cut);
  if (const auto slash = program.rfind('\\'); slash != std::string::npos) program = program.substr(slash + 1);
  if (program.find('.') == std::string::npos) program += ".EXE";
  return program.substr(0, kModuleNameLength);
}

task::TaskHandle FindApplicationTask(std::string_view command, task::TaskHandle task,
                                     ApplicationTaskMarkers* markers,
                                     std::span<const std::uint8_t> application) {
  if (markers != nullptr) *markers = {};
  std::string text(command);
  if (!application.empty()) {
    const std::vector<std::uint8_t> empty(kProfileRecordSize, 0);
    // The expanded command arrives in the shared command buffer, so it is copied at once. When the
    // expansion fails the error is shown and the search goes on with the caller's command text.
    if (ExpandApplicationCommand(empty, application, nullptr, -6, nullptr) == 0) {
      const auto& buffer = IntegrationCommandBuffer();
      text = Upper(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
      if (!text.empty() && text.back() == '\n') text.pop_back();
    } else {
      Services().ShowErrorBox(Services().LastErrorText(), 2);
    }
  }
  const std::string module = ApplicationModuleName(text, markers);
  if (module.empty()) return 0;
  if (task != 0) {
    if (!task::IsTaskAlive(task)) return 0;
    const std::string running = task::ModuleName(task);
    if (task::ModuleNameMatches(module, running)) return task;
    // This second accepted module applies only to a task given by the caller, not to the list
    // search below.
    return module == "DOVOZ60.EXE" && task::ModuleNameMatches("RZWIN20.EXE", running) ? task : 0;
  }
  for (task::TaskHandle candidate : task::ListTasks())
    if (task::ModuleNameMatches(module, task::ModuleName(candidate))) return candidate;
  return 0;
}

int CheckAppTable(task::TaskHandle task, std::string& applicationName) {
  if (task == 0 || !task::IsTaskAlive(task)) return 0;
  const std::string path = task::ModuleFileName(task);
  if (path.empty()) return 0;
  const auto slash = path.rfind('/');
  const std::string keys[] = {path, slash == std::string::npos ? path : path.substr(slash + 1)};
  for (const std::string& key : keys) {
    // The caller's name is the default, so a key that is not in the file normally reads as no
    // change. The full path is asked first; the bare name is tried when that brings no different
    // name.
    std::string value = winsys::GetPrivateProfileString("AppTable", key, applicationName, "rurorera.ini");
    value = Upper(value.substr(0, std::min<std::size_t>(value.find(','), 24)));
    if (Upper(value) != Upper(applicationName)) {
      applicationName = value;
      return 1;
    }
  }
  return 0;
}

void GetExtraMenuItemLabel(std::string& label) { label.clear(); }
int RunExtraMenuItem() { return 0; }

}  // namespace ql::storage
