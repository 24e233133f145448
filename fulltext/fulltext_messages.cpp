/*
 * Looks up a message's text by its id among the localised strings.
 */
#include "fulltext/fulltext_messages.h"

#include "core/localised_words.h"

namespace ql::fulltext {

std::string MessageText(int id) { return core::LocalisedString(id); }

}  // namespace ql::fulltext
