/*
 * Holds the client's process-wide values in one static object behind plain getters and setters.
 * The program state, the host mode and the result list are kept by the core and only read or
 * passed through here. The getters that return a string by reference show the live value, so a
 * caller that needs the old text after a later set must copy it.
 */
#include "winclient/client_state.h"

#include <array>
#include <vector>

#include "core/program_state.h"
#include "core/session_context.h"

namespace ql::winclient {
namespace {

constexpr std::size_t kStoredSearches = 8;
constexpr std::size_t kSearchNameLength = 8;

struct ClientState {
  int command = 0;
  int clientMode = 0;
  std::string message;
  bool threeD = false;
  char activity = 0;
  std::array<std::string, kStoredSearches> searches;
  std::string title = "Quillon";
  std::string defaultCode;
};

ClientState& State() {
  static ClientState state;
  return state;
}

}  // namespace

int ProgramState() { return core::CurrentProgramState(); }
void SetProgramState(int state) { core::SetProgramState(state); }

int CurrentCommand() { return State().command; }
void SetCurrentCommand(int command) { State().command = command; }

int ClientMode() { return State().clientMode; }
void SetClientMode(int word) { State().clientMode = word; }

const std::string& MessageBuffer() { return State().message; }
void SetMessageBuffer(std::string_view text) { State().message.assign(text); }

bool ThreeDControls() { return State().threeD; }
void SetThreeDControls(bool on) { State().threeD = on; }

char ActivitySwitch() { return State().activity; }
void SetActivitySwitch(char letter) { State().activity = letter; }

std::string StoredSearchName(int slot) {
  // Slots count from 1. One outside 1 to 8 reads as an empty name, and setting it does nothing.
  if (slot < 1 || slot > static_cast<int>(kStoredSearches)) return "";
  return State().searches[static_cast<std::size_t>(slot - 1)];
}

void SetStoredSearchName(int slot, std::string_view name) {
  if (slot < 1 || slot > static_cast<int>(kStoredSearches)) return;
  // Cuts a longer name without notice: "CONTRACTS" is kept as "CONTRACT".
  State().searches[static_cast<std::size_t>(slot - 1)] = std::string(name.substr(0, kSearchNameLength));
}

const std::string& ClientTitle() { return State().title; }
void SetClientTitle(std::string_view title) { State().title.assign(title); }

const std::string& DefaultCode() { return State().defaultCode; }
void SetDefaultCode(std::string_view code) { State().defaultCode.assign(code); }

// The context is tested first, so the word is not asked for without one.
bool IsHostMode() { return core::ContextExists() && core::GetContextWord(core::kCtxHostMode) != 0; }

ResultListPosition CurrentResultList() {
  ResultListPosition r;
  if (!core::ContextExists()) return r;
  std::vector<std::uint8_t> item(core::ContextItemSize(core::kCtxResultList), 0);
  core::GetContextItem(core::kCtxResultList, item);
  // Bytes 4 to 11 are read below, so a shorter item answers zeros.
  if (item.size() < 12) return r;
  // Low byte first: the bytes 0x2C and 0x01 give 44 + 256 = 300.
  r.p = item[4] | (item[5] << 8);
  r.q = item[6] | (item[7] << 8);
  // The top byte is made unsigned before the shift, as 0x80 or more moved up by 24 does not fit a
  // signed int.
  r.n = item[8] | (item[9] << 8) | (item[10] << 16) | (static_cast<std::uint32_t>(item[11]) << 24);
  return r;
}

void ResetClientState() {
  // The core holds the program state, so it needs a reset of its own.
  State() = ClientState();
  core::SetProgramState(0);
}

}  // namespace ql::winclient
