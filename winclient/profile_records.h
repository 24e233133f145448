// Reading and changing the records a launch works on: a document's profile by its number
// (key 1) or by its second number (key 2), a VERSIONS record, and a change of a record that
// is re-read and tried again when another user changed it meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <vector>

namespace ql::winclient {

using Record = std::vector<std::uint8_t>;

inline constexpr int kChangeTries = 3;
// The program state in which the launch code changes profiles (the confirmation policy
// reads it).
inline constexpr int kChangingState = 86;

std::optional<Record> ReadProfile(std::uint32_t document);
// The first profile whose second number (field 40) is `second`, then the next ones.
std::optional<Record> FirstProfileBySecondNumber(std::uint32_t second);
std::optional<Record> NextProfileBySecondNumber(std::span<std::uint8_t> current);
std::optional<Record> ReadVersion(std::uint32_t document, std::uint16_t version);

// Reads the document's profile, lets `edit` change a copy (false: nothing to change) and
// stores it, up to kChangeTries times. Answers 0 stored, 1 nothing to change, -1 failed
// (the profile is missing or every try was refused). `stored` receives the profile as it
// stands at the end.
int ChangeProfile(std::uint32_t document, const std::function<bool(Record&)>& edit,
                  Record* stored = nullptr);

// Whether the first letter of a text equals a letter (case-blind; false for no letter).
bool SameLetter(const std::string& text, char letter);
// Whether a text starts with the localised yes letter.
bool IsYesText(const std::string& text);

// The signed-on user (session item 1, without trailing blanks); empty without a context.
std::string CurrentUserId();

}  // namespace ql::winclient
