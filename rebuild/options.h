// The option words of mendqlw's command line. Every argument after the program name is
// looked at, leading '/' and '-' skipped; the range, ask, "ALTQL" and "NOARC" names are found
// anywhere in the rest, in all-lower or all-upper case; the workstation name must begin it
// (any case). The first matching argument wins.
#pragma once

#include <span>
#include <string>

namespace ql::rebuild {

// The name of string 4038 or "MENDQL=": the text after it, cut at the next '/', at most 40
// characters (two numbers joined by a hyphen).
void ParseRangeOption(std::span<const char* const> arguments, std::string& range);
// Set the flag to true when the option is found.
void ParseAskOption(std::span<const char* const> arguments, bool& flag);    // string 4039
void ParseAltOption(std::span<const char* const> arguments, bool& flag);    // "ALTQL"
void ParseNoArcOption(std::span<const char* const> arguments, bool& flag);  // "NOARC"
// The name of string 4041, "=" and a WORKSTATION id of up to 9 characters: that record
// becomes the session's workstation; an id without a record is reported, and after a wait of
// 5 s the default "(MSWIN)" record is used. An argument without "=" is not the option.
void ParseWorkstationOption(std::span<const char* const> arguments);

}  // namespace ql::rebuild
