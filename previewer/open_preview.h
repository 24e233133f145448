// Opening what the previewer shows: the control file named on the command line, then the
// document it names.
#pragma once

#include <string>

#include "previewer/preview_document.h"

namespace ql::previewer {

// controlFile: a DOS path (OEM). Answers 0 with the search word and the open document, or
// the string id of the message to show: 4009 the control file cannot be opened, 4008 a bad
// control file, 570 the document cannot be opened, 4010 a protected document.
int OpenPreviewDocument(const std::string& controlFile, std::string* searchWord, PreviewDocument& doc);

}  // namespace ql::previewer
