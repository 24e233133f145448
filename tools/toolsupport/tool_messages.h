// What every tool does the same way: the usage request, the string files beside the
// executable, and its messages on standard error in UTF-8 ("NAME: text").
#pragma once

#include <string>
#include <string_view>

namespace ql::tools {

// The tool's name in its messages; set once at the start of main.
void SetToolName(std::string_view name);
const std::string& ToolName();

// True when an argument asks for the usage text: --help, -h or /?.
bool AsksForHelp(int argc, char** argv);
// The usage text: asked for, on standard output (answers 0); after bad usage, on standard
// error (answers 2).
int PrintUsage(std::string_view text, bool asked);

// Opens quilsys.ctx (and `programFile`, when given) from the directory of the executable,
// as the programs open theirs; without quilsys.ctx there (or without a DOS drive that
// reaches it), the messages keep their built-in English texts.
void OpenStringFilesBesideTool(std::string_view programFile = {});

// The tools' error box: one line on standard error, "NAME: [Error] TEXT" (mode 2) or
// "NAME: TEXT", with the error number of an engine report beside the text; a damaged index
// also says that mendqlw repairs it.
void PrintErrorBox(const char* text, int mode);

// "NAME: TEXT" on standard error (TEXT in the program's code page); answers 1.
int PrintFailure(std::string_view text);

// The text of a record-engine code (-101..-113) or run-time error number with the number
// beside it: "A record with this key already exists (engine code -105)".
std::string ErrorNumberText(int number);

}  // namespace ql::tools
