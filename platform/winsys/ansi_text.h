// Case rules of single-byte Windows-1252 text, as the window layer compares names, keys and
// list entries: letters of both halves of the code page, without regard to case.
#pragma once

#include <string>

namespace ql::winsys {

char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpper(std::string text);
std::string AnsiLower(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);
// <0, 0, >0 like strcmp, case-blind (the order of sorted list boxes).
int CompareNoCase(const std::string& a, const std::string& b);

}  // namespace ql::winsys
