#include "fulltext/fulltext_messages.h"

#include <utility>

namespace ql::fulltext {

namespace {
std::function<std::string(int)>& Source() {
  static std::function<std::string(int)> source;
  return source;
}
}  // namespace

std::string MessageText(int id) {
  if (Source()) return Source()(id);
  return "message " + std::to_string(id);
}

void SetMessageSource(std::function<std::string(int)> source) { Source() = std::move(source); }

}  // namespace ql::fulltext
