// File operations in a document's storage location, for the utilities that place, move and
// take back documents' files (the importer's new documents, the request utility's check-in
// and relocation). Each is one QLOAM code run as a document event (ApiRunDocumentEvent with
// the code as the event): the dataset's integration for the event's slot expands its command
// with the directories and names given here as the event's argument record, so the same
// calls work whether the module copies locally or through a file-server agent.
//
// Directories end in a backslash and, like the names, are in the stored form (profile
// fields); paths of the utility's own files are converted before they are given. Messages
// go to the log stream in the console code page, followed by the library's code.
#pragma once

#include <cstdint>
#include <string_view>

namespace ql::mailutil {

class Stream;

// QLOAM codes (and document events) the utilities use.
inline constexpr int kOamDelete = 6;
inline constexpr int kOamFileInfo = 7;
inline constexpr int kOamDirectoryTest = 8;
inline constexpr int kOamMakeDirectory = 9;
inline constexpr int kOamCopy = 20;           // a copy into or out of the document's storage
inline constexpr int kOamCopyThroughOam = 22;  // the same, the source also reached through QLOAM

// What the file-information code tells of a file.
struct FileInfo {
  std::uint32_t size = 0;
  std::uint32_t date = 0;  // packed date of the last change
  std::uint16_t hours = 0;
  std::uint16_t minutes = 0;
  std::uint16_t seconds = 0;
  int kind = 0;  // 1 a regular file, 2 a directory, 0 anything else
};

// Copies a file with the copy code `operation` (20 to 26). With both sides given the copy is
// path to path; with an empty destination the document's own file (document, version) is
// the other side ("direction" 1), with an empty source likewise ("direction" -1). 0, or 200
// after "Error calling the Copy OAM." with the two files (or the profile, the direction and
// the file) and the code.
int OamCopyFile(std::uint32_t document, std::uint16_t version, std::string_view sourceDirectory,
                std::string_view sourceName, std::string_view destinationDirectory,
                std::string_view destinationName, int operation, Stream* log);

// Deletes a file with its companion files: 0 (also when it was not there), or 200 after
// "Error deleting file %s%s using OAM." and the code.
int OamDeleteFile(std::uint32_t document, std::uint16_t version, std::string_view directory,
                  std::string_view name, Stream* log);

// 0 when the file exists (its information in `info` when given), 200 without a message when
// the module reports it missing, 100 after "Error Getting File information using OAM." and
// the code for any other failure. Without a name the directory is tested (code 8).
int OamQueryFile(std::uint32_t document, std::uint16_t version, std::string_view directory,
                 std::string_view name, FileInfo* info, Stream* log);

// Makes the directory tree: 0, or 200 after "Error creating directory %s using OAM." and the
// code.
int OamCreateDirectory(std::uint32_t document, std::uint16_t version, std::string_view directory,
                       Stream* log);

}  // namespace ql::mailutil
