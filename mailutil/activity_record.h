// The ACTIVITY records the request utility writes when a document is viewed, checked out or
// checked in: the document and its version, the time, the user and a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ql::mailutil {

class Stream;

// The activity texts are strings of the string file, read with up to 80 characters.
inline constexpr std::size_t kActivityTextSize = 81;

// AddActivityRecord: the time is now; the user code keeps 8 characters and the text 28. A
// record of the same document and second (the table's key) is written one second on. 0, or
// 200 after "Error adding activity record for Doc: %ld Ver: %d." and the code.
int AddActivityRecord(std::uint32_t document, std::uint16_t version, std::string_view userCode, std::string_view text,
                      Stream* log);

}  // namespace ql::mailutil
