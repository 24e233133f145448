// The archive copies of the full-text files that the full-text rebuild keeps in the dataset
// directory: arcps.kdt (the postings of ps.kdt), arcpwl.kdt (the word lists of pwl.kdt) and
// arcwords.dat (words.dat: a 10-byte header and 28-byte WORDS records, record n at
// 10 + (n - 1) x 28, a freed record starting with four 0xFF bytes). The rebuild reads them
// directly, each opened deny-none under a reservation of the open-file list; what cannot be
// read is logged in the restore log ("qlarcerr") and the document or word goes on without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fulltext/document_set.h"
#include "fulltext/word_record.h"

namespace ql::rebuild {

// What a block read from an archive is, for the log line.
enum class ArchiveBlockKind { kWordList = 1, kPosting = 2 };

class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // OpenArchivePostings and its kin: false after the engine error was reported.
  bool Open(const std::string& name);
  void Close();

  // ReadArchiveBlock: `length` bytes at `position`; empty (the line logged) when the length
  // passes 64,008 bytes, when it is 0, or the bytes cannot all be read. `record` names the
  // profile or WORDS record in the log.
  std::vector<std::uint8_t> ReadBlock(std::uint32_t position, std::uint32_t length, std::uint32_t record,
                                      ArchiveBlockKind kind);
  // ReadArchiveWord: WORDS record n of arcwords.dat. 0, or -1 with -103 (past the end) or -101
  // (a freed record) in the error number; a short read inside the file is engine error -107.
  int ReadWord(std::uint32_t n, fulltext::WordRecord& record);

 private:
  int handle_ = -1;
};

// Makes each file of the dataset directory its archive copy (ps.kdt -> arcps.kdt, ...). An
// archive copy left by an earlier rebuild is deleted only when the user agrees to it, asked
// for every one before anything changes; No answers -1 and nothing is touched. A file that
// does not exist gives an empty archive copy. A failed rename is shown, the renames made so
// far are undone and -1 answered. The files must be closed.
struct ArchiveName {
  const char* file;
  const char* archive;
};
int ConfirmArchiveReplacement(std::initializer_list<ArchiveName> names);
int MakeArchiveCopies(std::initializer_list<ArchiveName> names);
// Deletes the file (when there) and creates it empty, under a reservation of the open-file
// list; a failure is shown ("%s:%s\n%d - %s", string 515) and answers -1.
int CreateEmptyFile(const char* name);
// "%d - %s\n%s\n%s": the run-time error, its text, the file and the hint of string `hintId`,
// in an error box with caption (and in LastErrorText).
void ShowFileFailure(const std::string& name, int hintId);
// The dataset directory's path of a file name.
std::string DatasetFile(const std::string& name);

// AppendPostingWithRoom: the set as the WORDS record's posting. One document goes into the
// record itself (length 0, step 1); more are written at the end of ps.kdt in a slot with
// growth room (the next step). 0, or 8 with the message shown.
int AppendPostingWithRoom(fulltext::WordRecord& record, fulltext::SetBytes set);

}  // namespace ql::rebuild
