// The string ids of the full-text messages; their texts come from the string files.
#pragma once

#include <string>

namespace ql::fulltext {

namespace message {
inline constexpr int kWordLimit = 521;         // more than 16,000 words in one pass
inline constexpr int kRegionsTooDeep = 625;    // an embedded region beyond seven levels
inline constexpr int kUnknownKwCode = 626;     // a code the older word-processor reader skips
inline constexpr int kOutOfMemory = 796;
}  // namespace message

// The text of a message ("" when the string files lack it).
std::string MessageText(int id);

}  // namespace ql::fulltext
