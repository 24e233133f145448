/*
 * Takes the set block's byte limit, header included, from the current flavour.
 */
#include "core/flavour.h"
#include "fulltext/document_set.h"

namespace ql::fulltext {

std::uint32_t SetLimit() { return core::CurrentFlavour().setLimit; }

}  // namespace ql::fulltext
