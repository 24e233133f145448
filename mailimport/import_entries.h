// The importer's own entries into the DOS library. Like every library entry they make the
// caller's session current, arm the library's recovery point (a fatal error below answers
// its negative code here instead of ending the run) and reconnect a session whose
// connection a fatal error closed; then they run their one step of the data-access core.
#pragma once

#include <cstdint>

namespace ql::mailimport {

// The next document number of the dataset: 0, or the library's code (-1 when the counter
// answered no number).
int NewDocumentNumber(std::uint32_t& number);

// Takes back a document that an import made and must not keep: the profile is deleted
// through the table operations (its file through the delete event, its words from the
// index, its comments and its compound group with it) and the queue entry for its text goes
// too, unless an indexer has already taken it. 0; 1 when the profile went but its file could
// not be deleted; -1 when the profile is not there or the delete was refused; a fatal code.
int RemoveImportedDocument(std::uint32_t document);

}  // namespace ql::mailimport
