// A sender's mail address as a user code of the dataset.
//
// XPB_USER.CFG, in the program's own directory, holds patterns of up to 80 characters,
// compared upper-cased: "*" separates pieces and stands for any text, "%U%" marks where the
// user code begins in the address; the code ends where the next piece is found, or at the
// end of the address. "*@%U%.ABC" gives MARY for JOE@MARY.ABC, "%U%@*" the text before the
// "@". A line without "%U%" is logged as invalid. The patterns sit in ten slots: a valid
// line takes two, an invalid one one, so at most five patterns are in effect and reading
// stops when the slots are used up. Without the file every address maps to the text before
// its "@".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ql::mailutil {

class Stream;

inline constexpr const char* kMailUserFile = "XPB_USER.CFG";
inline constexpr std::size_t kMailUserPatternLength = 80;

// A pattern line in its loaded form: every "*" a zero byte, every "%U%" a zero byte, a line
// feed and a zero byte. Two zero bytes in a row end the pattern.
std::string LoadedPatternOf(std::string_view upperLine);

// The user code a loaded pattern finds in an upper-cased address, or none.
std::optional<std::string> MatchMailUserPattern(std::string_view upperAddress, std::string_view loadedPattern);

class SenderMap {
 public:
  // The patterns are read on the first Map of the run (with a file-handle reservation);
  // invalid lines are logged on `log`.
  SenderMap(std::string programPath, Stream* log);

  // The user code of an address: the first slot whose pattern finds one, else the
  // upper-cased address up to its first "@".
  std::string Map(std::string_view address);

 private:
  void LoadMailUserPatterns();

  std::string programPath_;
  Stream* log_;
  bool loaded_ = false;
  std::array<std::string, 10> slots_;
};

// The sender's user code, which must name a user of the open dataset: the mapped code cut
// to the 8 characters a user code holds, its USERS record read. 0, or 200 after "The sender
// %s is not a user of this dataset (user code %s)." on the log stream; userCode holds the
// code (in the stored form) either way.
int MapMailSender(SenderMap& map, std::string_view address, std::string& userCode, Stream* log);

}  // namespace ql::mailutil
