/*
 * Builds the whole file in memory: a zeroed offset table, then each text appended and its position
 * written back into the table.
 */
#include "core/string_file_format.h"

#include "core/byte_order.h"

namespace ql::core {

std::vector<std::uint8_t> BuildStringFile(const std::map<int, std::string>& texts,
                                          bool programFile) {
  std::vector<std::uint8_t> file(kStringTableBytes, 0);
  int highest = 0;
  for (const auto& [id, text] : texts) {
    if (id < 1 || id > kHighestStringId || text.size() + 1 > kLongestStringLength) continue;
    // The present size is where this entry starts: the first gets 16004, and after a three-letter
    // text (2 + 4 bytes) the next gets 16010.
    PutLe32(file.data() + 4 * id, static_cast<std::uint32_t>(file.size()));
    std::uint16_t length = static_cast<std::uint16_t>(text.size() + 1);
    file.push_back(static_cast<std::uint8_t>(length));
    file.push_back(static_cast<std::uint8_t>(length >> 8));
    file.insert(file.end(), text.begin(), text.end());
    file.push_back(0);
    highest = id;
  }
  if (programFile) PutLe32(file.data(), static_cast<std::uint32_t>(highest));
  return file;
}

}  // namespace ql::core
