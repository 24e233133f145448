/*
 * Builds the mail folder paths and walks directories for the rest of the program. ScanMailbox
 * passes the mailbox folder to ScanDirectory, which calls the step with a full path for each
 * matching entry and goes on whatever the step returns.
 */
#include "mailutil/mailbox.h"

#include "mailutil/file_helpers.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {

XpbFolders XpbFoldersOf(std::string_view root, std::string_view user, std::string_view application) {
  // A root given with its trailing separator ("Q:\\") does not double it.
  if (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.remove_suffix(1);
  const std::string mail = std::string(root) + "\\mail";
  return {mail + "\\users\\" + std::string(user) + "\\" + std::string(application), mail};
}

int ScanDirectory(std::string_view directory, std::string_view pattern, unsigned flags,
                  const DirectoryEntryStep& step) {
  std::string base(directory);
  if (!base.empty() && (base.back() == ':' || base.back() == '\\')) base += '.';
  std::uint8_t attributes = 0;
  if ((flags & kScanSystemFiles) != 0) attributes |= dosfs::kAttrSystem;
  if ((flags & kScanDirectoriesOnly) != 0) attributes |= dosfs::kAttrDirectory;
  dosfs::FindData found;
  int result = kResultNothingFound;
  for (bool more = dosfs::FindFirst(base + "\\" + std::string(pattern), attributes, found); more;
       more = dosfs::FindNext(found)) {
    // A DOS search with the directory attribute also returns ordinary files, so they are dropped
    // here.
    if (flags == kScanDirectoriesOnly && found.attributes != dosfs::kAttrDirectory) continue;
    if (found.name == "." || found.name == "..") continue;
    std::string path;
    if (NormaliseDirectory(path, base + "\\" + found.name, nullptr) != kResultOk) continue;
    // ProcessMailRequest may delete the visited file while the walk is still open, so the search
    // must cope with entries that vanish.
    result = step(path);
  }
  return result;
}

int ScanMailbox(const XpbFolders& folders, bool debug, const DirectoryEntryStep& step) {
  if (debug) Stream::StandardOutput().Print("Scanning Dir: %s\n", folders.mailbox.c_str());
  return ScanDirectory(folders.mailbox, "*.", kScanSystemFiles, step);
}

}  // namespace ql::mailutil
