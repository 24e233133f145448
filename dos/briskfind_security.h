// The security filter of the query evaluator (internal to the DOS library): the hits narrowed
// to the documents the signed-on user may see, found through the index itself. A document
// stays when it is the user's own private document (the user is its author or creator and
// it is private), or its security list holds the public or semi-private word, the user or
// one of the user's groups. Every word is searched as indexing posted it.
#pragma once

#include "dos/query_sets.h"

namespace ql::dos {

// No when the dataset has no document security (CONTROL field 169 is the first letter of
// string 3873) or the user is exempt from it (context item 2 holds the Yes letter).
bool NeedsSecurityFilter();

// The hits the user may see, with the first `groups` of the user's groups (context items 32
// and 33). 0, or query_error::kOutOfMemory / kSetOperation (out is then null).
int FilterHitsBySecurity(QuerySet hits, int groups, QuerySet& out);

}  // namespace ql::dos
