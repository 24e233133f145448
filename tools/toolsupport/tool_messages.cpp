/*
 * Builds the lines the tools write to standard error, each led by the tool's name and converted to
 * UTF-8 just before printing. SetToolName belongs first, because until then the lines start with
 * "tool". ErrorNumberText looks engine and DOS numbers up in different places, and both it and the
 * error box take the bracketed number from NumberNote.
 */
#include "tools/toolsupport/tool_messages.h"

#include <cstdio>
#include <filesystem>

#include "core/engine_codes.h"
#include "core/engine_error_report.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"
#include "tools/toolsupport/host_text.h"

namespace ql::tools {
namespace {

constexpr int kFirstEngineText = 592;
constexpr int kLowestEngineCode = -113;

std::string& Name() {
  static std::string name = "tool";
  return name;
}

bool IsEngineCode(int number) { return number <= -101 && number >= kLowestEngineCode; }

// Zero counts as a DOS number; a negative number outside -101 to -113 gets the plain "error" note.
std::string NumberNote(int number) {
  if (IsEngineCode(number)) return " (engine code " + std::to_string(number) + ")";
  if (number >= 0) return " (DOS error " + std::to_string(number) + ")";
  return " (error " + std::to_string(number) + ")";
}

std::string RepairNote(int number) {
  return number == core::kErrIndexBusy ? "; mendqlw repairs the dataset" : "";
}

}  // namespace

void SetToolName(std::string_view name) { Name() = std::string(name); }
const std::string& ToolName() { return Name(); }

void OpenStringFilesBesideTool(std::string_view programFile) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link to the running executable cannot be read, nothing is opened and nothing is
  // reported.
  if (error) return;
  const std::filesystem::path dir = self.parent_path();
  // The string files are opened as DOS paths: without a drive that reaches them (QL_DRIVES
  // maps no C: to /) the messages keep their built-in texts.
  if (!dosfs::GetFileAttributes((dir / "quilsys.ctx").string())) return;
  const std::string program = programFile.empty() ? "" : (dir / programFile).string();
  core::OpenStringFiles((dir / "quilsys.ctx").string(), program);
}

void PrintErrorBox(const char* text, int mode) {
  std::string line = text ? text : "";
  // The notes are added only while an error number is being reported; with a null text they stand
  // alone on the line.
  if (const std::optional<int> number = core::ErrorNumberBeingReported())
    line += NumberNote(*number) + RepairNote(*number);
  std::fprintf(stderr, "%s: %s%s\n", Name().c_str(), mode == 2 ? "[Error] " : "",
               AnsiToUtf8(line).c_str());
}

int PrintFailure(std::string_view text) {
  std::fprintf(stderr, "%s: %s\n", Name().c_str(), AnsiToUtf8(text).c_str());
  return 1;
}

std::string ErrorNumberText(int number) {
  std::string text;
  // Engine texts follow 592 in the order of the codes: -105 gives 592 + (105 - 100) = 597.
  if (IsEngineCode(number))
    text = core::StringText(kFirstEngineText + (-number - 100));
  else if (number >= 0)
    text = dosfs::ErrorText(number);
  if (text.empty()) text = "failure";
  return text + NumberNote(number);
}

}  // namespace ql::tools
