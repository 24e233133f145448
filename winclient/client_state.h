// The client's own state, one set per process: the program state (the screen or activity in
// progress: 16 the profile screen, -8 while the frame is built ...; the core keeps it, as its
// confirmation policy reads it), the command in progress, the client-mode word that a host
// program sets, the window layer's message buffer (field handlers leave their error text
// there), and the switches and names the client program gives the layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::winclient {

int ProgramState();
void SetProgramState(int state);

// 0 while no command runs.
int CurrentCommand();
void SetCurrentCommand(int command);

// Non-zero: the client runs on behalf of a host program.
int ClientMode();
void SetClientMode(int word);
inline constexpr int kClientModeBit2 = 0x2;
inline constexpr int kClientModeBit4 = 0x4;

const std::string& MessageBuffer();
void SetMessageBuffer(std::string_view text);

// The 3-D switch: sunken "borshade" frames around text runs and fields.
bool ThreeDControls();
void SetThreeDControls(bool on);

// The activity switch letter: the localised yes letter offers command 38.
char ActivitySwitch();
void SetActivitySwitch(char letter);

// The eight stored searches of commands 98 to 105 (slot 1..8, names of up to 8 characters).
std::string StoredSearchName(int slot);
void SetStoredSearchName(int slot, std::string_view name);

// The caption of the frame while a main screen is shown.
const std::string& ClientTitle();
void SetClientTitle(std::string_view title);

// The client's default code: the location code a new document takes and the one a
// document's status text is compared with.
const std::string& DefaultCode();
void SetDefaultCode(std::string_view code);

// Host mode: session context item 35 is not 0 (false without a context).
bool IsHostMode();

// The current result list of session item 29: a position p (16 bits at byte 4), a value q
// (16 bits at byte 6) and the count n of its documents (32 bits at byte 8); zeros without a
// context.
struct ResultListPosition {
  std::uint32_t p = 0;
  std::uint32_t q = 0;
  std::uint32_t n = 0;
};
ResultListPosition CurrentResultList();

// Back to the state of a fresh process. For tests.
void ResetClientState();

}  // namespace ql::winclient
