// Taking the dataset for the rebuild: a negative open count in control.dat makes every other
// program's open_connection fail (the rebuild tool, id 37, and id 18 excepted).
//
// A step holds the dataset through a DatasetHold: whatever way the step ends, a return, an
// exception or a fatal error, the engine's scan flag is cleared and the session counters are
// given back before the connection closes. The connection closer that mendqlw installs
// (CloseConnectionReleasingHold) gives back an active hold first, so FatalError, which
// closes the connection before it unwinds, never leaves the dataset held.
#pragma once

#include <cstdint>

namespace ql::rebuild {

// Asks when other sessions are open (or another program holds the dataset), then writes
// open count -2: 0 when the dataset is now held, -1 when the user declined. `savedOpen` is
// the open count read before.
int CheckOtherUsers(std::int32_t& savedOpen);
// Gives the dataset back: the open count saved before the hold, less the sessions that
// closed while it was held, at least 1 while this session is counted (0 otherwise).
void RestoreSessionCounters(std::int32_t savedOpen);

class DatasetHold {
 public:
  DatasetHold();
  ~DatasetHold();
  DatasetHold(const DatasetHold&) = delete;
  DatasetHold& operator=(const DatasetHold&) = delete;

  // Sets the scan flag when asked, then CheckOtherUsers: 0 held, -1 declined.
  int Take(bool scanFlag);
  // Clears the scan flag and restores the counters; safe to call again.
  void Release();
  bool IsHeld() const { return held_; }

 private:
  bool held_ = false;
  bool scanFlag_ = false;
  std::int32_t savedOpen_ = 0;
  DatasetHold* outer_ = nullptr;
  friend void CloseConnectionReleasingHold();
};

// Releases the active holds, then close_connection.
void CloseConnectionReleasingHold();

}  // namespace ql::rebuild
