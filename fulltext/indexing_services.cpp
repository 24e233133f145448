#include "fulltext/indexing_services.h"

#include <string>

#include "core/hooks.h"

namespace ql::fulltext {

void BoxIndexingServices::ReportIndexingError(std::string_view text) {
  const std::string copy(text);
  core::hooks::ShowErrorBox(copy.c_str(), 2);
}

}  // namespace ql::fulltext
