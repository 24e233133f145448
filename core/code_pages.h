// Conversion between ANSI (the Windows character set the dataset holds) and the DOS code
// page in force (437, 850, 852, 860, 863 or 865; any other page is treated as 437), wherever
// text is handed to DOS or comes back from it. Only bytes 128..255 differ. The two tables of
// a page are not inverses (a character the other side lacks becomes its nearest plain form,
// or "_"), so a round trip can change text: the engine converts copies of callers' text,
// never the caller's buffer itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::core {

inline constexpr int kCodePageCount = 6;

// Generated tables (code_page_tables.cpp), index 0..5 = page 437, 850, 852, 860, 863, 865;
// entry i is byte 128 + i; 0 = no equivalent.
extern const std::uint8_t kDosToAnsiTables[kCodePageCount][128];
extern const std::uint8_t kAnsiToDosTables[kCodePageCount][128];

// 850 -> 1, 852 -> 2, 860 -> 3, 863 -> 4, 865 -> 5, anything else -> 0.
int CodePageIndex(int codePage);

// Loads the working tables once per process from DOS's global code page (QL_CODEPAGE,
// default 437). The conversions call it themselves on first use.
void LoadCodePage();
// Loads the working tables of the given page (start-up of a program that knows its page).
void SelectCodePage(int codePage);
int CurrentCodePage();

// One character; mode 0 converts (the DOS build also mode 1), any other mode leaves it
// unchanged. OemCharToAnsi also
// turns the DOS control bytes 20 and 21 into the pilcrow (182) and the section sign (167).
char AnsiCharToOem(char c, int mode);
char OemCharToAnsi(char c, int mode);

// In place, every byte of 128 and above, up to the terminator; a null text answers null.
char* AnsiTextToOem(char* text, int mode);
char* OemTextToAnsi(char* text, int mode);

// Converted copies (mode 0), for text the engine hands to DOS on a caller's behalf.
std::string AnsiToOem(std::string_view text);
std::string OemToAnsi(std::string_view text);

// The program's own text as DOS takes it and back: the Windows flavour holds ANSI and
// converts, the DOS flavour holds DOS text already and copies it unchanged.
std::string ToDosText(std::string_view text);
std::string FromDosText(std::string_view text);

}  // namespace ql::core
