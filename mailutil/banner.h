// The utilities' banner and their version-dependent texts. A program is identified by its
// built-in name, a version code and a build number; the banner shows them as
// "Quillon QLMAILRQ  Version 4.1-01".
//
// Version codes and the prefix they show: 1 "1.", 200..203 "2.", 300 "3.0-", 310 "3.1-",
// 400 and 410 "4.1-"; any other code prints "\nVersion is %d\n" and shows "????-".
#pragma once

#include <string>

namespace ql::mailutil {

class Stream;

// The prefix of a version code (printing the line for an unknown code).
std::string VersionPrefix(int versionCode);

// "\n", the centred name and version line, "\n", the centred notice line, "\n" on standard
// output.
void ShowBanner(const char* programName, int versionCode, int build);

// Formats the text, cuts it to 79 characters and writes it after (79 - length) / 2 blanks,
// without a line end.
[[gnu::format(printf, 2, 3)]] void CenterLine(Stream& stream, const char* format, ...);

// Prints the text on standard output when it belongs to the version: any code below 200;
// 200..299 with mask bit 0x01; 300 with 0x02, 310 with 0x04, 320 with 0x08, 400 with 0x10,
// 410 with 0x20. The number of characters printed, or 0.
[[gnu::format(printf, 3, 4)]] int PrintVersionMessage(int versionCode, unsigned mask,
                                                      const char* format, ...);

}  // namespace ql::mailutil
