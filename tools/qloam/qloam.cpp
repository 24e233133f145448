// qloam COMMAND...: runs one QLOAM command string in this process (drives from QL_DRIVES)
// and prints three lines: the result code, the answer as text (bytes 0-79 up to the first
// zero byte; a failure's message number followed by the message's text, control bytes as
// \xNN) and the whole 160-byte answer area in lower-case hex. The words of the command line
// (UTF-8) are joined with blanks. Exit code 0 for a successful command, 1 for a failure
// answer, 2 on bad usage, 144 after a fatal error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/string_files.h"
#include "storage/oam_command.h"
#include "tools/toolsupport/host_text.h"
#include "tools/toolsupport/tool_messages.h"

namespace {

constexpr char kUsage[] =
    "usage: qloam COMMAND...\n"
    "  runs one file-access command, e.g. qloam 9 'Q:\\DOCS\\NEW' or qloam 20 SOURCE DEST;\n"
    "  prints the result code, the answer and the 160-byte answer area in hex\n";

// "ERROR727: Unknown file-access command" for a failure answer that names its message.
std::string AnswerLine(const char* area) {
  const std::string answer(area, strnlen(area, ql::storage::kOamAnswerSize));
  std::string line = ql::tools::AnsiToUtf8Escaped(answer);
  for (const char* prefix : {"ERROR", "UNKNOWN"}) {
    const std::size_t length = std::strlen(prefix);
    if (answer.compare(0, length, prefix) != 0 || answer.size() == length) continue;
    const std::string number = answer.substr(length);
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ql::core::StringText(std::atoi(number.c_str()));
    if (!text.empty()) line += ": " + ql::tools::AnsiToUtf8(text);
  }
  return line;
}

int Run(int argc, char** argv) {
  if (ql::tools::AsksForHelp(argc, argv)) return ql::tools::PrintUsage(kUsage, true);
  if (argc < 2) return ql::tools::PrintUsage(kUsage, false);
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  std::string command;
  for (int i = 1; i < argc; ++i) {
    std::string why;
    const std::optional<std::string> word = ql::tools::Utf8ToAnsi(argv[i], &why);
    if (!word) return ql::tools::PrintFailure(std::string(argv[i]) + ": " + why);
    if (i > 1) command += ' ';
    command += *word;
  }
  ql::tools::OpenStringFilesBesideTool();
  std::vector<char> area(std::max(command.size() + 1, ql::storage::kOamAreaSize), '\0');
  std::memcpy(area.data(), command.data(), command.size());
  const int result = ql::storage::RunQloamCommand(area);
  std::printf("%d\n%s\n", result, AnswerLine(area.data()).c_str());
  for (std::size_t i = 0; i < ql::storage::kOamAreaSize; ++i)
    std::printf("%02x", static_cast<unsigned char>(area[i]));
  std::printf("\n");
  return (result & ~ql::storage::kOamAskedBit) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ql::tools::SetToolName("qloam");
  return ql::core::RunWithRecoveryPoint([&] { return Run(argc, argv); });
}
