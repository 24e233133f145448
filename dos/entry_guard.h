// How the public entries run (internal to the DOS library): the outer bracket that makes the
// caller's session current, the recovery point that turns a fatal error below into the
// entry's result, and the checks that the guarded bodies share.
#pragma once

#include "core/fatal_error.h"
#include "dos/dos_state.h"
#include "dos/session_table.h"

namespace ql::dos {

// EnterSession, the body, LeaveSession; EnterSession's failure is answered at once.
template <typename Body>
int Bracketed(Body&& body) {
  if (const int entered = EnterSession(); entered != 0) return entered;
  const int result = body();
  LeaveSession();
  return result;
}

// The recovery point: a fatal error below the body (its text already stored, the
// connection closed) unwinds to here and becomes the body's result. The session keeps the
// code the point last delivered.
template <typename Body>
int Guarded(Body&& body) {
  CurrentDosState().recoveryCode = 0;
  try {
    return body();
  } catch (const core::FatalUnwind& fatal) {
    CurrentDosState().recoveryCode = fatal.code;
    return fatal.code;
  }
}

// Makes string `id` the error text and answers `code`.
int FailWithString(int id, int code);

// open_connection again for a session whose connection was closed while it was away (another
// session was current, a program ran, a fatal error closed it): the session's cursors are
// the client's and stay valid, so the look-ups of the open must not move them. 0 or -1.
int ReopenConnection();

// The connection of an initialised session. A fatal error closes it; the next entry opens it
// again, so that one failure does not end the session's use, and a session that cannot be
// reconnected never answers as if its request had run. 0; -1 (the library is not initialised
// in this session: no connection) or -13 (text 777).
int EnsureConnection();

// The word lists (stop.lst, ichar.lst, numindex.lst), loaded on first need: 0 or -1.
int EnsureStopList();

// A public entry whose body needs the connection.
template <typename Body>
int ConnectedEntry(Body&& body) {
  return Bracketed([&] {
    return Guarded([&] {
      if (const int connected = EnsureConnection(); connected != 0) return connected;
      return body();
    });
  });
}

}  // namespace ql::dos
