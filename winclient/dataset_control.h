// What the client reads from the dataset's CONTROL record (the one the connection keeps, in
// display form): the security mode, the custom-field masks and links, the switches of the
// document directory and file name.
#pragma once

#include <cstdint>
#include <string>

namespace ql::winclient {

// The text of a CONTROL field, "" without a connection.
std::string ControlText(int field);
// Its first letter, 0 when empty.
char ControlLetter(int field);
std::uint32_t ControlNumber(int field);

// The security field is a list of entries (mode letter of string 3652), a single group code
// (string 3874), or neither.
bool SecurityListMode();
bool SecurityGroupMode();

// The first letter of a string, upper-cased (0 when the string is missing or empty).
char FirstLetterOf(int stringId);

}  // namespace ql::winclient
