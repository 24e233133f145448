// The queue of documents waiting to be shown, each with the command to run on it, and the
// check-in list file an application leaves for the client:
//
//   HEADER NUMBER[LETTER] NUMBER[LETTER] ...
//
// OEM text in the workstation's directory (WORKSTATION field 143). The header word equals
// string 3871 (case-blind, at most 15 characters); entries are separated by blanks: a
// document number of 1 to 8 digits (1 to 99,999,999) and an optional command letter: the
// first letter of string 3870 runs command 86, of string 3869 command 146, "-" and a
// character the command of that character's code + 49 (98 to 105 for the digits 1 to 8, the
// stored searches); no letter runs nothing (0), and the next number may follow at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task/task.h"

namespace ql::winclient {

struct QueuedDocument {
  std::string fileText;  // a file to check in first (at most 8 characters; empty: none)
  std::uint32_t document = 0;
  int command = 0;
  task::TaskHandle task = 0;
  bool fromCheckInList = false;  // its command passes the rights test when it is taken
};

void QueueDocument(std::uint32_t document, std::string_view fileText, int command, task::TaskHandle task);

// Takes the head entry and sets the current command to its command; a check-in list's
// command that the user may not run now (IsCommandAllowed) is dropped. Answers 1 when an entry was
// taken (its command in *command), 0 when the queue is empty.
int OpenNextQueuedDocument(int* command);

bool IsCommandQueued(int command);
int QueuedDocumentCount();
// The queue from its head.
std::vector<QueuedDocument> QueuedDocuments();

// Reads the check-in list (a name in the workstation's directory), queues its entries for
// the task and deletes the file. A missing file does nothing; a bad entry ends the reading
// with string 687.
void ProcessCheckInList(std::string_view fileName, task::TaskHandle task);

void ResetDocumentQueue();

}  // namespace ql::winclient
