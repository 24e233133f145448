// The connect text of a location (LocationConnectText): at most 80 characters of
// blank-separated tokens, kept by the caller and handed back with the document's later
// commands, so that a release undoes exactly what its connect did. Tokens:
//   %D<letter><count>...   drives mapped for this text with their use counts (%DF2G1: F
//                          twice, G once); a lower-case letter: a Corvanet drive mapped on a
//                          server that was already attached
//   %U<name>               the network user name
//   %P<scrambled>          the password, scrambled (credential_scrambler.h)
//   %L<letter>, %V<letter> a document connected through the file-server agent for changing
//                          or for reading: E staged into the /e= directory, T into the /t=
//                          directory, A prepared by the agent
// Unknown tokens are kept as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ql::storage {

inline constexpr std::size_t kConnectTextLimit = 80;

// The value of the first token that begins with `name` ("%U" gives the user name).
std::optional<std::string> FindConnectToken(std::string_view text, std::string_view name);
// Takes the first token of that name out (with its blank) and answers its value.
std::optional<std::string> TakeConnectToken(std::string& text, std::string_view name);
// Replaces the first token of that name by name + value and a blank, or appends it.
void SetConnectToken(std::string& text, std::string_view name, std::string_view value);

// The drives of a %D token's value, in order; a malformed rest is dropped.
using DriveUses = std::vector<std::pair<char, int>>;
DriveUses ParseDriveUses(std::string_view value);
std::string FormatDriveUses(const DriveUses& uses);
// Raises the drive's count (case matters: 'f' and 'F' are two entries), or appends it with 1.
void AddDriveUse(DriveUses& uses, char letter);
// Lowers it; answers true when the count reached 0 and the drive left the list. False also
// when the drive was not in it.
bool DropDriveUse(DriveUses& uses, char letter);

// Writes %D (when not empty) back, then %U and %P when given, each only while the text stays
// below kConnectTextLimit characters and, for the password, only when its scrambled form can
// travel in a command line (CanCarryInCommand).
void WriteConnectCredentials(std::string& text, const DriveUses& uses, const std::string* user,
                             const std::string* password);

}  // namespace ql::storage
