/*
 * Converts text between the ANSI set and a DOS code page through two tables kept in one static
 * object. SelectCodePage fills them; the conversions reach them through Loaded, which fills them
 * on first use, so no set-up call is needed. The forms with a mode may leave text unchanged, while
 * AnsiToOem and OemToAnsi convert in either build.
 */
#include "core/code_pages.h"

#include <array>

#include "core/flavour.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

constexpr int kDefaultCodePage = 437;

struct WorkingTables {
  bool loaded = false;
  int codePage = kDefaultCodePage;
  std::array<std::uint8_t, 128> ansiToDos{};
  std::array<std::uint8_t, 128> dosToAnsi{};
};

WorkingTables& Tables() {
  static WorkingTables tables;
  return tables;
}

// A page chosen earlier with SelectCodePage stays, because loading happens only while nothing is
// loaded.
const WorkingTables& Loaded() {
  if (!Tables().loaded) LoadCodePage();
  return Tables();
}

// The Windows build converts for mode 0 only, the DOS build for modes 0 and 1.
bool Converts(int mode) { return mode == 0 || (mode == 1 && IsDosBuild()); }

// The tables cover the upper half only: byte 130 uses entry 2, and bytes below 128 pass unchanged.
std::uint8_t Convert(const std::array<std::uint8_t, 128>& table, std::uint8_t c) {
  return c >= 128 ? table[c - 128] : c;
}

}  // namespace

int CodePageIndex(int codePage) {
  switch (codePage) {
    case 850: return 1;
    case 852: return 2;
    case 860: return 3;
    case 863: return 4;
    case 865: return 5;
    // Page 437 and unlisted pages share index 0.
    default: return 0;
  }
}

void SelectCodePage(int codePage) {
  WorkingTables& t = Tables();
  int index = CodePageIndex(codePage);
  for (int i = 0; i < 128; ++i) {
    std::uint8_t toDos = kAnsiToDosTables[index][i];
    std::uint8_t toAnsi = kDosToAnsiTables[index][i];
    // A zero entry becomes an underscore, because a zero byte would end the text early.
    t.ansiToDos[i] = toDos != 0 ? toDos : '_';
    t.dosToAnsi[i] = toAnsi != 0 ? toAnsi : '_';
  }
  t.codePage = codePage;
  t.loaded = true;
}

void LoadCodePage() {
  if (!Tables().loaded) SelectCodePage(dosfs::GlobalCodePage());
}

int CurrentCodePage() { return Loaded().codePage; }

char AnsiCharToOem(char c, int mode) {
  if (!Converts(mode)) return c;
  return static_cast<char>(Convert(Loaded().ansiToDos, static_cast<std::uint8_t>(c)));
}

char OemCharToAnsi(char c, int mode) {
  if (!Converts(mode)) return c;
  auto b = static_cast<std::uint8_t>(c);
  // Bytes 20 and 21 lie below the table's range; DOS shows them as the paragraph and section
  // signs, 182 and 167 in ANSI.
  if (b == 20) return static_cast<char>(182);
  if (b == 21) return static_cast<char>(167);
  return static_cast<char>(Convert(Loaded().dosToAnsi, b));
}

char* AnsiTextToOem(char* text, int mode) {
  if (text == nullptr || !Converts(mode)) return text;
  const WorkingTables& t = Loaded();
  for (char* p = text; *p != '\0'; ++p)
    *p = static_cast<char>(Convert(t.ansiToDos, static_cast<std::uint8_t>(*p)));
  return text;
}

char* OemTextToAnsi(char* text, int mode) {
  if (text == nullptr || !Converts(mode)) return text;
  const WorkingTables& t = Loaded();
  for (char* p = text; *p != '\0'; ++p)
    *p = static_cast<char>(Convert(t.dosToAnsi, static_cast<std::uint8_t>(*p)));
  return text;
}

std::string AnsiToOem(std::string_view text) {
  const WorkingTables& t = Loaded();
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Convert(t.ansiToDos, static_cast<std::uint8_t>(c)));
  return out;
}

std::string OemToAnsi(std::string_view text) {
  const WorkingTables& t = Loaded();
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Convert(t.dosToAnsi, static_cast<std::uint8_t>(c)));
  return out;
}

// A DOS build gets its text back unconverted, as does FromDosText.
std::string ToDosText(std::string_view text) {
  return IsDosBuild() ? std::string(text) : AnsiToOem(text);
}

std::string FromDosText(std::string_view text) {
  return IsDosBuild() ? std::string(text) : OemToAnsi(text);
}

}  // namespace ql::core
