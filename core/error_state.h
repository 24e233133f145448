// The library's error state of one session: the shared error number that library and client
// calls leave behind when they answer -1 (engine codes -101 to -113, DOS error numbers,
// library codes) and LastErrorText, the message of the last failing call. Never errno.
#pragma once

#include <string>
#include <string_view>

namespace ql::core {

struct ErrorState {
  int errorNumber = 0;
  std::string lastErrorText;
  // Table of the last engine error, named when "index damaged" (-111) is reported; -1 none.
  int lastErrorTable = -1;
};

int ErrorNumber();
void SetErrorNumber(int code);

const std::string& LastErrorText();
void SetLastErrorText(std::string_view text);

int LastErrorTable();
void SetLastErrorTable(int table);

}  // namespace ql::core
