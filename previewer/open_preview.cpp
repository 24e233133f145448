/*
 * Chains two opens: the control file yields the document's path, which is converted from ANSI to
 * OEM before the document is opened.
 */
#include "previewer/open_preview.h"

#include "core/code_pages.h"
#include "core/file_handle_list.h"
#include "previewer/control_file.h"

namespace ql::previewer {

int OpenPreviewDocument(const std::string& controlFile, std::string* searchWord, PreviewDocument& doc) {
  const int control = core::OpenPlainFile(controlFile, 0, false);
  if (control < 0) return kCannotOpenControlFile;
  std::string path;
  const int read = ReadControlFile(control, searchWord, &path);
  // Closed before the result is tested, so a bad control file leaves no handle open.
  core::ClosePlainFile(control);
  if (read != 0) return kBadControlFile;
  return OpenDocumentFile(core::AnsiToOem(path), doc);
}

}  // namespace ql::previewer
