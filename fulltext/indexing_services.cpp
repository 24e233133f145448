#include "fulltext/indexing_services.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/record_forms.h"
#include "fulltext/indexing_log.h"

namespace ql::fulltext {

std::string IndexingServices::DelocaliseSecurityWord(std::string_view token) const {
  // A field that holds the token and any stored word; a localised word that is the whole
  // token is replaced by its stored form.
  std::vector<std::uint8_t> field(std::max<std::size_t>(token.size() + 1, 21), 0);
  std::memcpy(field.data(), token.data(), token.size());
  core::DelocaliseSecurityWord(field, false);
  return std::string(reinterpret_cast<const char*>(field.data()));
}

void BoxIndexingServices::ReportIndexingError(std::string_view text) {
  ::ql::fulltext::ReportIndexingError(text);
}

}  // namespace ql::fulltext
