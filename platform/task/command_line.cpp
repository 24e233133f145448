/*
 * Cuts the line in one pass with two flags: inWord says that a word has begun, even an empty one,
 * and quoted lets blanks into it.
 */
#include <string>
#include <string_view>
#include <vector>

#include "platform/task/task.h"

namespace ql::task {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // The last word may have no blank behind it.
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace ql::task
