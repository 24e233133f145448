/*
 * Edits a line of space-separated tokens, each a name with its value directly behind it, as in
 * "%DF2G1". FindToken locates a token for the functions that read, take out or replace one. The
 * drive-use functions turn the %D value into a list of letters with counts and back, and
 * WriteConnectCredentials puts drives, password and user into the line, the last two within a
 * length limit.
 */
#include "storage/connect_text.h"

#include <cctype>

#include "storage/credential_scrambler.h"

namespace ql::storage {
namespace {

struct TokenSpan {
  // A `begin` of npos means not found; `end` is one past the token.
  std::size_t begin = std::string::npos, end = 0;
};

TokenSpan FindToken(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    // The first token starting with the name wins, so no name may be the beginning of another:
    // "%D" would also match "%DX1".
    if (text.substr(at, end - at).starts_with(name)) return {at, end};
    at = end;
  }
  return {};
}

void Append(std::string& text, std::string_view token) {
  if (!text.empty() && text.back() != ' ') text += ' ';
  text += token;
}

}  // namespace

std::optional<std::string> FindConnectToken(std::string_view text, std::string_view name) {
  const TokenSpan t = FindToken(text, name);
  if (t.begin == std::string::npos) return std::nullopt;
  // A token without a value gives an empty string, an absent one nullopt.
  return std::string(text.substr(t.begin + name.size(), t.end - t.begin - name.size()));
}

std::optional<std::string> TakeConnectToken(std::string& text, std::string_view name) {
  const TokenSpan t = FindToken(text, name);
  if (t.begin == std::string::npos) return std::nullopt;
  std::string value = text.substr(t.begin + name.size(), t.end - t.begin - name.size());
  // The spaces after the token go with it, or those before it when it is last: "A %U1 B" becomes
  // "A B" and "A %U1" becomes "A".
  std::size_t end = t.end;
  while (end < text.size() && text[end] == ' ') ++end;
  std::size_t begin = t.begin;
  if (end == text.size()) while (begin > 0 && text[begin - 1] == ' ') --begin;
  text.erase(begin, end - begin);
  return value;
}

void SetConnectToken(std::string& text, std::string_view name, std::string_view value) {
  const std::string token = std::string(name) + std::string(value);
  const TokenSpan t = FindToken(text, name);
  if (t.begin == std::string::npos) {
    Append(text, token);
  } else {
    // Replaced in place, so the order of tokens stays. A value holding a space would be read back
    // cut short.
    text.replace(t.begin, t.end - t.begin, token);
  }
}

DriveUses ParseDriveUses(std::string_view value) {
  DriveUses uses;
  std::size_t at = 0;
  while (at < value.size() && std::isalpha(static_cast<unsigned char>(value[at]))) {
    const char letter = value[at++];
    int count = 0;
    const std::size_t digits = at;
    // Stops once the count has five digits, which rules out overflow: "F123456" gives F 12345, and
    // the leftover "6" ends the parse.
    while (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) && count < 10000)
      count = count * 10 + (value[at++] - '0');
    // A letter without a count, or with 0, ends the list; the pairs before it are kept, so "F2G"
    // gives F 2.
    if (at == digits || count == 0) break;
    uses.emplace_back(letter, count);
  }
  return uses;
}

std::string FormatDriveUses(const DriveUses& uses) {
  std::string out;
  for (const auto& [letter, count] : uses) out += letter + std::to_string(count);
  return out;
}

void AddDriveUse(DriveUses& uses, char letter) {
  // Letters compare by case, so "f" and "F" are counted apart.
  for (auto& [l, count] : uses)
    if (l == letter) {
      ++count;
      return;
    }
  uses.emplace_back(letter, 1);
}

bool DropDriveUse(DriveUses& uses, char letter) {
  for (auto it = uses.begin(); it != uses.end(); ++it) {
    if (it->first != letter) continue;
    // True is answered only when the last use goes: F 2 answers false and leaves F 1, the next
    // call true. An unknown letter answers false.
    if (--it->second > 0) return false;
    uses.erase(it);
    return true;
  }
  return false;
}

void WriteConnectCredentials(std::string& text, const DriveUses& uses, const std::string* user,
                             const std::string* password) {
  if (!uses.empty()) SetConnectToken(text, "%D", FormatDriveUses(uses));
  const auto fits = [&](std::string_view name, std::string_view value) {
    // Tried on a copy, so a value that does not fit leaves the line as it was. The password is
    // tried first and has first claim on the room.
    std::string trial = text;
    SetConnectToken(trial, name, value);
    return trial.size() < kConnectTextLimit;
  };
  if (password != nullptr && !password->empty()) {
    const std::string scrambled = ScrambleCredential(*password);
    if (CanCarryInCommand(scrambled) && fits("%P", scrambled)) SetConnectToken(text, "%P", scrambled);
  }
  if (user != nullptr && !user->empty() && fits("%U", *user)) SetConnectToken(text, "%U", *user);
}

}  // namespace ql::storage
