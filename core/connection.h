// The connection of a process to one dataset: open_connection turns the connection string
// (session item 4) into a transport and a database id, opens the transport, checks that the
// dataset is the one named and of the right format, counts the session, checks the localised
// security words against user and group ids and reads the journal switch from duroruv.cfg.
// close_connection uncounts the session (only when this connection counted it) and closes
// the transport. Failures are shown in an error box and answered -1.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ql::core {

// 0 on success, -1 on failure (the reason has been shown in an error box).
int open_connection();
// Safe when nothing is open, after a failed open and when re-entered from a fatal error.
void close_connection();

// Fills the connection string from the command line (the option of string 3746) or the
// datapath file beside the program. A value that does not fit the connection-string item
// is refused: with mustHave, as a missing one (fatal -9).
void GetDataPath(std::span<const char* const> arguments, bool mustHave);
// The datapath reader of GetDataPath: a non-empty buffer is kept.
void LoadDataPathFile(std::string_view programPath, std::string& buffer, bool mustHave);
// Sets the journal switch (session item 48) from the dataset's duroruv.cfg.
void ReadJournalConfig();

// The journal switch of the session (item 48), 0 without a context.
bool IsJournalOn();
void SetJournalOn(bool on);

}  // namespace ql::core
