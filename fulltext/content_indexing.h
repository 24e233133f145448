// Whether a document's file text belongs in the full-text index: an internal document (status
// field 31 the first letter of string 3659) whose document type (DOCTYPES field 103) and
// application (APPLICAT field 97) both carry the yes letter. The rebuild, the profile merge and
// the client decide by this one rule which documents are queued for content indexing.
#pragma once

#include <cstdint>
#include <span>

namespace ql::fulltext {

// The profile in display form; the two records are looked up through the connection.
bool IsContentIndexed(std::span<const std::uint8_t> profile);

}  // namespace ql::fulltext
