/*
 * Takes the switches out of a command line and stores their values through the pointers in a
 * caller's table. ApplySwitchTable presets the flags, passes each switch word to ParseSwitch, and
 * checks for required switches last. ParseSwitch splits a word into names and values, and
 * ApplySwitch checks each against its entry before storing it. The kSwitchSeen bit is kept in the
 * table itself, so a table parsed a second time still counts its earlier switches as given.
 */
#include "mailutil/switches.h"

#include "mailutil/library_text.h"
#include "mailutil/stream.h"
#include "mailutil/utility_program.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kMaxSwitchName = 79;

bool EndsTable(const SwitchEntry& entry) { return entry.name == nullptr || entry.name[0] == '\0'; }

// The entry named `name` (upper-cased), or null.
SwitchEntry* FindSwitch(SwitchTable table, std::string_view name) {
  for (SwitchEntry& entry : table) {
    if (EndsTable(entry)) break;
    if (UpperText(entry.name) == name) return &entry;
  }
  return nullptr;
}

// The message must take a character and then a string; ShowUsage ends the run, which is what
// [[noreturn]] relies on.
[[noreturn]] void RefuseSwitch(const char* message, std::string_view name) {
  Stream::StandardOutput().Print(message, '/', std::string(name).c_str());
  ShowUsage();
}

std::size_t RoomOf(const SwitchEntry& entry) {
  // One byte is kept for the terminator: a valueSize of 80 allows 79 characters, and 1000 is still
  // held to 255.
  return entry.valueSize == 0 ? kMaxSwitchValue : std::min(entry.valueSize - 1, kMaxSwitchValue);
}

void ApplySwitch(SwitchEntry& entry, std::string value) {
  const std::string name = UpperText(entry.name);
  if ((entry.flags & kSwitchRepeatable) == 0 && (entry.flags & kSwitchSeen) != 0)
    RefuseSwitch("The %c%s switch can't be used more than once.\n", name);
  entry.flags |= kSwitchSeen;
  if ((entry.flags & kSwitchNoValue) != 0 && !value.empty())
    RefuseSwitch("No value allowed for the %c%s switch.\n", name);
  if ((entry.flags & kSwitchValueRequired) != 0 && value.empty())
    RefuseSwitch("A value is required for the %c%s switch.\n", name);
  // A cut value would name another path or code: refused instead.
  if (value.size() > RoomOf(entry)) RefuseSwitch("The value of the %c%s switch is too long.\n", name);
  if ((entry.flags & kSwitchUpperCase) != 0) value = UpperText(value);
  // The checks above come first, so a refused value reaches neither the destinations nor the
  // handler.
  if (entry.value != nullptr) *entry.value = value;
  if (entry.flag != nullptr) *entry.flag = (entry.flags & kSwitchInverted) != 0 ? 0 : 1;
  if (entry.handler != nullptr) entry.handler(value);
}

}  // namespace

void ParseSwitch(std::string_view word, SwitchTable table) {
  std::size_t at = 0;
  while (at < word.size()) {
    if (word[at] != '/') {
      Stream::StandardOutput().Print("Invalid switch format. (%s)\n", std::string(word.substr(at)).c_str());
      ShowUsage();
    }
    ++at;
    // For "/data=x/user=y" the name stops at "=", the value "x" stops at the next "/", and the
    // loop goes on with "user". A "-" ends a name as well, so a table name that contains one
    // cannot match, but a value may contain "-" or "=".
    const std::size_t nameEnd = std::min(word.find_first_of("=-/", at), word.size());
    const std::string name = UpperText(word.substr(at, nameEnd - at));
    at = nameEnd;
    std::string value;
    if (at < word.size() && (word[at] == '=' || word[at] == '-')) {
      ++at;
      const std::size_t valueEnd = std::min(word.find('/', at), word.size());
      value = word.substr(at, valueEnd - at);
      at = valueEnd;
    }
    SwitchEntry* entry = name.size() <= kMaxSwitchName ? FindSwitch(table, name) : nullptr;
    if (entry == nullptr) {
      Stream::StandardOutput().Print("Unknown switch. (%s)\n", name.c_str());
      ShowUsage();
    }
    ApplySwitch(*entry, std::move(value));
  }
}

int ApplySwitchTable(std::vector<std::string>& arguments, SwitchTable table) {
  for (SwitchEntry& entry : table) {
    if (EndsTable(entry)) break;
    if (entry.flag != nullptr) *entry.flag = (entry.flags & kSwitchInverted) != 0 ? 1 : 0;
  }
  std::vector<std::string> kept;
  if (!arguments.empty()) kept.push_back(arguments[0]);
  bool switchesEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // The first "//" is dropped; a later one is kept as a positional word.
    if (!switchesEnded && word == "//") {
      switchesEnded = true;
    } else if (!switchesEnded && !word.empty() && word[0] == '/') {
      ParseSwitch(word, table);
    } else {
      kept.push_back(word);
    }
  }
  arguments = std::move(kept);
  bool missing = false;
  for (SwitchEntry& entry : table) {
    if (EndsTable(entry)) break;
    if ((entry.flags & kSwitchRequired) != 0 && (entry.flags & kSwitchSeen) == 0) {
      Stream::StandardOutput().Print("The %c%s switch is required but was not given.\n", '/',
                                     UpperText(entry.name).c_str());
      // The loop goes on, so all missing switches are listed before the usage ends the run.
      missing = true;
    }
  }
  if (missing) ShowUsage();
  return static_cast<int>(arguments.size());
}

}  // namespace ql::mailutil
