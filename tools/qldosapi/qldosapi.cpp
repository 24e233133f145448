// qldosapi: drives the DOS library's entry points, one call per line of standard input, and
// prints one "result N" line for each (more lines where said). Paths and texts are given as
// the utilities give them (DOS paths, OEM text); "-" stands for an empty argument.
//
//   open DATAPATH MAINSTRINGS PROGRAMSTRINGS USER   OpenSession
//   close                                           CloseSession
//   release                                         ReleaseSessions (all)
//   create | select N                               CreateSession, SelectSession
//   find TABLE INDEX N=VALUE...                     ApiFindRecord; "record N=VALUE..." on 0
//   next TABLE INDEX                                ApiNextRecord from the last record of TABLE
//   add TABLE N=VALUE...                            ApiAddRecord
//   error                                           "error CODE TEXT": the last error
//   prompt MODE SERVER DEFAULTUSER [MAINSTRINGS]    PromptNetworkLogin, its texts from the
//                                                   string file when no session has one open;
//                                                   "user NAME" and "password SCRAMBLED" (never
//                                                   the clear text)
//   launch SPEC ARGUMENTS...                        the DOS application launcher
//
// With arguments, qldosapi runs the one command they make and leaves standard input to it (so
// a prompt reads its keys there): "qldosapi prompt 3 SERVER -".
// TABLE is a table number, N a field number; numbers are decimal. Exit code 0, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/fatal_error.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/credential_prompt.h"
#include "dos/dos_library.h"
#include "dos/launcher.h"
#include "dos/session_table.h"
#include "tools/toolsupport/tool_messages.h"
#include "storage/credential_scrambler.h"

namespace ql::dos {
namespace {

using Record = std::vector<std::uint8_t>;

std::string Argument(const std::string& word) { return word == "-" ? "" : word; }

bool ParseTable(const std::string& word, int& table) {
  char* end = nullptr;
  table = static_cast<int>(std::strtol(word.c_str(), &end, 10));
  return end != word.c_str() && *end == '\0' && core::IsTableNumber(table);
}

bool FieldOfTable(int table, int field) {
  for (std::uint16_t f : core::TableFields(table))
    if (f == field) return true;
  return false;
}

// "N=VALUE" into the record; false for a field of another table or a bad number.
bool PutAssignment(int table, Record& record, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const int field = std::atoi(assignment.substr(0, eq).c_str());
  if (!FieldOfTable(table, field)) return false;
  const std::string value = assignment.substr(eq + 1);
  if (core::IsTextType(core::FieldType(field))) return core::PutFieldText(record, field, value);
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  return *end == '\0' && core::PutFieldNumber(record, field, static_cast<std::uint32_t>(number));
}

void PrintRecord(int table, const Record& record) {
  std::string line = "record";
  for (std::uint16_t f : core::TableFields(table)) {
    const std::string value = core::IsTextType(core::FieldType(f))
                                  ? core::GetFieldText(record, f)
                                  : std::to_string(core::GetFieldSigned(record, f));
    if (value.empty() || value == "0") continue;
    line += ' ';
    line += std::to_string(f);
    line += '=';
    line += value;
  }
  std::printf("%s\n", line.c_str());
}

class Driver {
 public:
  // False on bad usage.
  bool Run(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    if (verb == "open" && words.size() == 5)
      return Result(OpenSession(words[1], words[2], Argument(words[3]), Argument(words[4])));
    if (verb == "close" && words.size() == 1) return Result(CloseSession());
    if (verb == "release" && words.size() == 1) return Result(ReleaseSessions(kReleaseAll));
    if (verb == "create" && words.size() == 1) return Result(CreateSession());
    if (verb == "select" && words.size() == 2) return Result(SelectSession(std::atoi(words[1].c_str())));
    if (verb == "error" && words.size() == 1) {
      char text[201] = {};
      const int code = ApiGetErrorCode();
      ApiGetErrorText(text);
      std::printf("error %d %s\n", code, text);
      return true;
    }
    if ((verb == "find" || verb == "add") && words.size() >= 2) return RunRecordCall(words);
    if (verb == "next" && words.size() == 3) {
      int table = 0;
      if (!ParseTable(words[1], table)) return false;
      Record& record = RecordOf(table);
      const int result = ApiNextRecord(table, std::atoi(words[2].c_str()), record);
      Result(result);
      if (result == 0) PrintRecord(table, record);
      return true;
    }
    if (verb == "prompt" && (words.size() == 4 || words.size() == 5)) return RunPrompt(words);
    if (verb == "launch" && words.size() >= 2) {
      std::string arguments;
      for (std::size_t i = 2; i < words.size(); ++i) arguments += (i > 2 ? " " : "") + words[i];
      std::vector<char> area(std::max<std::size_t>(arguments.size() + 1, 160), '\0');
      std::memcpy(area.data(), arguments.data(), arguments.size());
      return Result(LaunchApplication(true, words[1], area, nullptr));
    }
    return false;
  }

 private:
  static bool Result(int result) {
    std::printf("result %d\n", result);
    std::fflush(stdout);
    return true;
  }

  Record& RecordOf(int table) {
    Record& record = records_[table];
    record.resize(core::RecordLength(table), 0);
    return record;
  }

  bool RunRecordCall(const std::vector<std::string>& words) {
    int table = 0;
    if (!ParseTable(words[1], table)) return false;
    const bool find = words[0] == "find";
    if (find && words.size() < 3) return false;
    Record& record = RecordOf(table);
    std::fill(record.begin(), record.end(), 0);
    for (std::size_t i = find ? 3 : 2; i < words.size(); ++i)
      if (!PutAssignment(table, record, words[i])) return false;
    const int result =
        find ? ApiFindRecord(table, std::atoi(words[2].c_str()), record) : ApiAddRecord(table, record);
    Result(result);
    if (find && result == 0) PrintRecord(table, record);
    return true;
  }

  static bool RunPrompt(const std::vector<std::string>& words) {
    const bool ownStrings = words.size() == 5 && !core::StringFilesOpen();
    if (ownStrings) core::OpenStringFiles(words[4]);
    char credentials[kCredentialsSize] = {};
    std::strncpy(credentials, Argument(words[3]).c_str(), kCredentialFieldSize - 1);
    const int result =
        PromptNetworkLogin(credentials, words[2].c_str(), std::atoi(words[1].c_str()));
    std::printf("\n");
    Result(result);
    std::printf("user %s\npassword %s\n", credentials,
                storage::ScrambleCredential(credentials + kCredentialFieldSize).c_str());
    std::fflush(stdout);
    if (ownStrings) core::CloseStringFiles();
    return true;
  }

  std::map<int, Record> records_;
};

}  // namespace
}  // namespace ql::dos

namespace ql::dos {
namespace {

int RunDriver(int argc, char** argv) {
  Driver driver;
  int exitCode = 0;
  if (argc > 1) {
    if (!driver.Run(std::vector<std::string>(argv + 1, argv + argc))) {
      std::fprintf(stderr, "qldosapi: bad command\n");
      exitCode = 2;
    }
    ReleaseSessions(kReleaseAll);
    return exitCode;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) continue;
    if (!driver.Run(words)) {
      std::fprintf(stderr, "qldosapi: bad command: %s\n", line.c_str());
      exitCode = 2;
    }
  }
  ReleaseSessions(kReleaseAll);
  return exitCode;
}

}  // namespace
}  // namespace ql::dos

// A fatal error outside the entries (the prompt's string file) ends the run with 144.
int main(int argc, char** argv) {
  if (ql::tools::AsksForHelp(argc, argv))
    return ql::tools::PrintUsage(
        "usage: qldosapi [COMMAND...]\n"
        "  one call of the DOS entries per input line (open, close, release, create, select,\n"
        "  find, next, add, error, prompt, launch), a \"result N\" line for each; with\n"
        "  arguments, the one command they make\n",
        true);
  ql::dos::StartDosLibrary();
  return ql::core::RunWithRecoveryPoint([&] { return ql::dos::RunDriver(argc, argv); });
}
