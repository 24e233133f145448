#include "dos/session_table.h"

#include <array>
#include <memory>
#include <new>

#include "core/block_handles.h"
#include "core/connection.h"
#include "core/file_handle_list.h"
#include "core/guarded_allocator.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/session_globals.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/caller_state.h"
#include "dos/entry_guard.h"

namespace ql::dos {
namespace {

// This build has one caller (the utility itself); a slot is either free or the caller's.
struct SessionSlot {
  bool owned = false;
  bool active = false;  // the caller's active session (at most one)
  std::unique_ptr<core::SessionGlobals> globals;
};

// What belongs to the caller rather than to a session: the places it reserved in the
// open-file list for files of its own, and its held search result (a block handle).
struct CallerState {
  int reservations = 0;
  std::uint32_t searchHold = 0;
};

constexpr int kNeverUsed = -2;
constexpr int kNoneCurrent = -1;

struct SessionTable {
  std::array<SessionSlot, kSessionSlots> slots;
  CallerState caller;
  int current = kNeverUsed;
};

SessionTable& Table() {
  static SessionTable table;
  return table;
}

bool IsInitialised() { return CurrentDosState().initialised; }

// The caller's reservations leave the list of the session it leaves and enter the list of
// the one it enters, so each session's list always counts the files the caller has open.
void MoveReservations(int direction) {
  for (int i = 0; i < Table().caller.reservations; ++i)
    core::TouchFileHandle(direction * core::kReservation);
}

void SaveCallerState() { MoveReservations(-1); }
void RestoreCallerState() { MoveReservations(+1); }

void SwitchToSlot(int n) {
  SessionTable& table = Table();
  if (n == table.current) return;
  core::SwitchSession(table.slots[static_cast<std::size_t>(n)].globals.get());
  table.current = n;
}

void ResetSessionTable() {
  SessionTable& table = Table();
  for (SessionSlot& slot : table.slots) slot = SessionSlot{};
  table.caller = CallerState{};
  table.current = kNoneCurrent;
}

void FreeBlockOfHandle(std::uint32_t handle) {
  if (void* block = core::BlockOf(handle); block != nullptr) {
    core::ForgetBlock(handle);
    core::FreeFar(block);
  }
}

// Frees what the session in slot n holds; its variables are the current ones. A connection
// still open is closed, so that a session released without CloseSession is not left counted
// in the dataset.
void FreeSessionSlot(int n) {
  SessionTable& table = Table();
  DosState& state = CurrentDosState();
  if (core::CurrentRequestState().transportType != core::kTransportNone)
    Guarded([] {
      core::close_connection();
      return 0;
    });
  if (core::StringFilesOpen()) core::CloseStringFiles();
  if (core::ContextExists()) core::FreeContext();
  if (state.commandWorkBlock != nullptr) core::FreeFar(state.commandWorkBlock);
  state.commandWorkBlock = nullptr;
  if (table.current == n) {
    core::SwitchSession(nullptr);
    table.current = kNoneCurrent;
  }
  table.slots[static_cast<std::size_t>(n)] = SessionSlot{};
}

int ActiveSlot() {
  const SessionTable& table = Table();
  for (int n = 0; n < kSessionSlots; ++n)
    if (table.slots[static_cast<std::size_t>(n)].owned &&
        table.slots[static_cast<std::size_t>(n)].active)
      return n;
  return -1;
}

int SelectSlot(int n) {
  SessionTable& table = Table();
  if (n == table.current && n >= 0) return 0;
  if (n < 0 || n >= kSessionSlots || !table.slots[static_cast<std::size_t>(n)].owned)
    return kApiBadParameter;
  return Guarded([&] {
    if (const int active = ActiveSlot(); active >= 0) {
      SwitchToSlot(active);
      if (IsInitialised()) core::close_connection();
      SaveCallerState();
      table.slots[static_cast<std::size_t>(active)].active = false;
    }
    table.slots[static_cast<std::size_t>(n)].active = true;
    SwitchToSlot(n);
    RestoreCallerState();
    if (IsInitialised() && ReopenConnection() != 0) return kApiCannotOpenDataset;
    return 0;
  });
}

int CreateSlot() {
  SessionTable& table = Table();
  if (table.current == kNeverUsed) ResetSessionTable();
  for (int n = 0; n < kSessionSlots; ++n) {
    SessionSlot& slot = table.slots[static_cast<std::size_t>(n)];
    if (slot.owned) continue;
    // Every session starts from the state of a library that was never used.
    slot.globals.reset(new (std::nothrow) core::SessionGlobals());
    if (slot.globals == nullptr) return kApiOutOfMemory;
    slot.owned = true;
    slot.active = false;
    const int selected = SelectSlot(n);
    return selected != 0 ? selected : n;
  }
  return kApiNoFreeSession;
}

// The caller's active session, created when there is none: its slot, or a negative code.
int CurrentSessionOfCaller() {
  SessionTable& table = Table();
  if (table.current == kNeverUsed) {
    ResetSessionTable();
    return CreateSlot();
  }
  const int active = ActiveSlot();
  return active >= 0 ? active : CreateSlot();
}

}  // namespace

int EnterSession() {
  const int n = CurrentSessionOfCaller();
  if (n < 0) return n;
  SwitchToSlot(n);
  return 0;
}

void LeaveSession() {}

int OpenSession(std::string_view dataPath, std::string_view mainStringFile,
                std::string_view programStringFile, std::string_view userId) {
  return Bracketed(
      [&] { return ApiInitialize(dataPath, mainStringFile, programStringFile, userId); });
}

int CloseSession() {
  if (const int entered = EnterSession(); entered != 0) return entered;
  const int result = ApiTerminate();
  SaveCallerState();
  FreeSessionSlot(Table().current);
  LeaveSession();
  return result;
}

int ReleaseSessions(int mode) {
  SessionTable& table = Table();
  if (table.current == kNeverUsed) return 0;
  if (mode == kReleaseAll) {
    for (int n = 0; n < kSessionSlots; ++n) {
      if (!table.slots[static_cast<std::size_t>(n)].owned) continue;
      SwitchToSlot(n);
      FreeSessionSlot(n);
    }
  }
  // Every mode forgets the caller; a held result it forgot could never be freed.
  FreeBlockOfHandle(table.caller.searchHold);
  table.caller = CallerState{};
  return 0;
}

int CreateSession() { return CreateSlot(); }

int SelectSession(int n) { return SelectSlot(n); }

int CurrentSessionSlot() { return Table().current >= 0 ? Table().current : -1; }

void CountCallerReservation(int delta) { Table().caller.reservations += delta; }
int CallerReservations() { return Table().caller.reservations; }
std::uint32_t HeldSearch() { return Table().caller.searchHold; }
void SetHeldSearch(std::uint32_t handle) { Table().caller.searchHold = handle; }

}  // namespace ql::dos
