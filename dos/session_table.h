// The library sessions of the DOS utilities: up to 20, each a whole core::SessionGlobals (the
// cursor state, error code and text, caches, string files, session context, open-file list,
// full-text and storage state and the DOS entry layer's own state). One session is current
// at a time and only one connection is open at a time: making another session current closes
// the connection of the one it replaces and reopens its own.
//
// The utilities open a session on a dataset, work, close it and then open the next:
//
//     if (OpenSession(dataPath, "quilsys.ctx", "", user) != 0) ... ApiGetErrorText ...
//     ApiFindRecord(...); ...
//     CloseSession();
//     ...
//     ReleaseSessions(kReleaseAll);  // at exit
//
// A caller that keeps several datasets open creates a session for each (CreateSession, then
// OpenSession in it) and moves between them with SelectSession. The file-slot reservations
// of ApiRequestHandle and the held search result belong to the caller, not to a session:
// they follow it into whichever session is current.
#pragma once

#include <string_view>

namespace ql::dos {

inline constexpr int kSessionSlots = 20;
inline constexpr int kReleaseAll = 2;

// Makes the caller's active session current, creating one (from a fresh state) when it has
// none. 0, -2, -13 (its connection could not be reopened), -25 (all 20 slots are owned).
// Every public entry calls it first.
int EnterSession();
// Called last by every public entry; nothing to do in this build.
void LeaveSession();

// EnterSession, then ApiInitialize (api.h) in that session.
int OpenSession(std::string_view dataPath, std::string_view mainStringFile,
                std::string_view programStringFile, std::string_view userId);
// ApiTerminate's result; the session's slot is freed whatever it answered.
int CloseSession();
// kReleaseAll frees every session (call it after CloseSession; a connection still open is
// closed); any mode forgets the caller's reservations and frees its held search result. 0.
int ReleaseSessions(int mode);

// A new session made current (the previous one keeps its state, its connection closed):
// its slot 0..19, or -2, -13, -25.
int CreateSession();
// Makes the session in slot n current: 0, -3 (no such session of the caller), -13 (its
// connection could not be reopened; it stays current with the connection closed).
int SelectSession(int n);
// The slot of the current session, or -1 when none is current.
int CurrentSessionSlot();

}  // namespace ql::dos
