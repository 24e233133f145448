// The string ids of the full-text messages and where their texts come from. The texts live
// in the string files; until a program loads them (or a test puts its own source in place),
// a message reads "message <id>".
#pragma once

#include <functional>
#include <string>

namespace ql::fulltext {

namespace message {
inline constexpr int kWordLimit = 521;         // more than 16,000 words in one pass
inline constexpr int kRegionsTooDeep = 625;    // an embedded region beyond seven levels
inline constexpr int kUnknownKwCode = 626;     // a code the older word-processor reader skips
inline constexpr int kOutOfMemory = 796;
}  // namespace message

std::string MessageText(int id);
// An empty function puts the default back.
void SetMessageSource(std::function<std::string(int)> source);

}  // namespace ql::fulltext
