// The character filters of the KW word-processor documents: one character per call, read in
// either direction through the region-aware reads of the open document.
#pragma once

#include "previewer/preview_document.h"

namespace ql::previewer {

// The next character in `direction` (1 forwards, -1 backwards), or -1 at the end of the text.
// Sets doc.translated when the character came from a character-set translation.
int ReadKw5Char(PreviewDocument& doc, int direction);
int ReadKw6Char(PreviewDocument& doc, int direction);
// The filter of the document's format.
int ReadKwChar(PreviewDocument& doc, int direction);

}  // namespace ql::previewer
