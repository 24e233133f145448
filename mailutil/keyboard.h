// Keys of the operator: a key read with or without echo, a look for a waiting key, and the
// exit prompt with which an operator stops a long run between two steps.
#pragma once

namespace ql::mailutil {

// Flags of ReadKey.
inline constexpr unsigned kKeyKeepCase = 0x01;  // letters are not upper-cased
inline constexpr unsigned kKeyNoEcho = 0x02;    // printable keys are not echoed on standard error
inline constexpr unsigned kKeyNewLine = 0x04;   // "\n" on standard error after the key

// A key that is no character (a cursor or function key) is 0x100 plus its second code.
inline constexpr int kExtendedKey = 0x100;

// Waits for a key.
int ReadKey(unsigned flags);
// A key when one is waiting, else 0.
int PollKey();

// Modes of CheckForExitRequest.
inline constexpr int kExitRequestAsk = 0;
inline constexpr int kExitRequestRecordOnly = 1;

// A waiting key is taken and records an exit request. Unless the mode only records, a
// recorded request shows "Would you like to exit? [Y/N] " on the status line: Y ends the run
// with exit code 3, any other key clears the request and the status line.
void CheckForExitRequest(int mode);

}  // namespace ql::mailutil
