// Switch tables and the switch parser of the utilities.
//
// A switch table is an array of SwitchEntry, ended by an entry without a name (or by the end
// of the span). A command-line word that begins with "/" holds one or more switches:
// "/name", "/name=value" or "/name-value", several in one word as in /stat/nodel or
// /data=x/user=y; a value runs to the next "/" or the end of the word, so it cannot hold a
// "/". After the word "//" every word is positional. Names match in any case.
//
// Every switch error prints its message on standard output and ends the run through
// ShowUsage (exit code 1): the first error ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ql::mailutil {

inline constexpr std::uint16_t kSwitchInverted = 0x0001;       // flag preset 1, cleared when given
inline constexpr std::uint16_t kSwitchValueRequired = 0x0002;  // an empty value is an error
inline constexpr std::uint16_t kSwitchNoValue = 0x0004;        // a value is an error
inline constexpr std::uint16_t kSwitchUpperCase = 0x0008;      // the value is upper-cased
inline constexpr std::uint16_t kSwitchRepeatable = 0x0010;     // may be given again; last wins
inline constexpr std::uint16_t kSwitchRequired = 0x0020;       // must be given
inline constexpr std::uint16_t kSwitchSeen = 0x4000;           // set by the parser

// The longest switch value; a destination may hold less (valueSize).
inline constexpr std::size_t kMaxSwitchValue = 255;

struct SwitchEntry {
  // The name without the slash; null or empty ends the table.
  const char* name = nullptr;
  // Receives the value (possibly empty) when the switch is given.
  std::string* value = nullptr;
  // The value's room in bytes as the program keeps it, terminator included: a value of
  // valueSize or more characters is refused, never cut (0: kMaxSwitchValue characters).
  std::size_t valueSize = 0;
  // Receives 1 when the switch is given (0 for an inverted entry); preset to the opposite.
  std::uint8_t* flag = nullptr;
  // Called with the value when the switch is given.
  void (*handler)(std::string_view value) = nullptr;
  std::uint16_t flags = 0;
};

using SwitchTable = std::span<SwitchEntry>;

// Presets the flag destinations, takes the switches out of arguments[1..] (entry 0 is the
// program path) and keeps the positional words in their order; then every required switch
// not given prints "The /NAME switch is required but was not given.\n" and, when any was
// missing, the usage ends the run. The new count: 1 + the number of positional words.
int ApplySwitchTable(std::vector<std::string>& arguments, SwitchTable table);

// Handles one argument word that begins with "/".
void ParseSwitch(std::string_view word, SwitchTable table);

}  // namespace ql::mailutil
