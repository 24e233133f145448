// The XPB mail system as the utilities reach it: folders and message files only.
//
// Under the XPB root (the first positional argument; the mail user name and the application
// name are the second and third):
//   ROOT\mail\users\USER\APP      the mailbox: one file per incoming message, no extension
//   ROOT\mail\users\USER\iparcel  the incoming messages' attachment files
//   ROOT\mail\snd                 outgoing messages
//   ROOT\mail\parcel              outgoing attachment files
// Directory walks visit the entries sorted by name, so a run is repeatable.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ql::mailutil {

inline constexpr const char* kIncomingParcelFolder = "iparcel";
inline constexpr const char* kSendFolder = "snd";
inline constexpr const char* kParcelFolder = "parcel";

struct XpbFolders {
  std::string mailbox;  // ROOT\mail\users\USER\APP
  std::string mail;     // ROOT\mail
};
XpbFolders XpbFoldersOf(std::string_view root, std::string_view user, std::string_view application);

// Flags of ScanDirectory.
inline constexpr unsigned kScanSystemFiles = 0x01;      // also system files
inline constexpr unsigned kScanDirectoriesOnly = 0x02;  // only directories

// Called with the absolute path of each entry found.
using DirectoryEntryStep = std::function<int(const std::string& path)>;

// Walks the entries of a directory that match a DOS file pattern ("*." for names without an
// extension), "." and ".." left out; the walk does not stop on a step's result. The last
// step's result, or 512 when no entry was visited (also for a missing directory).
int ScanDirectory(std::string_view directory, std::string_view pattern, unsigned flags,
                  const DirectoryEntryStep& step);

// Walks the mailbox's message files (with /debug, "Scanning Dir: %s\n" first on standard
// output): ScanDirectory(mailbox, "*.", kScanSystemFiles, step).
int ScanMailbox(const XpbFolders& folders, bool debug, const DirectoryEntryStep& step);

}  // namespace ql::mailutil
