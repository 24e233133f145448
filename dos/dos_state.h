// The DOS entry layer's part of a database session (a member of core::SessionGlobals, so the
// session table swaps it with the rest of the session): whether the library is initialised,
// the command work block, the last profile read through the entries, the comment hold, the
// workstation-default flag, the code the recovery point last delivered and the state of the
// network transports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/transport_state.h"

namespace ql::dos {

inline constexpr std::size_t kProfileImageSize = 573;
inline constexpr std::size_t kCommandWorkBlockSize = 1108;

struct DosState {
  // A copy of the main string file's name given to ApiInitialize; the library is initialised
  // in this session while it is set.
  bool initialised = false;
  std::string mainStringFile;
  // Far block of kCommandWorkBlockSize bytes; its last two bytes are the word-processor
  // shell's present flag and id. Null until ApiInitialize allocates it.
  std::uint8_t* commandWorkBlock = nullptr;
  // The last PROFILES record read through the entries, and the image cleared with it.
  std::array<std::uint8_t, kProfileImageSize> lastProfile{};
  std::array<std::uint8_t, kProfileImageSize> secondProfile{};
  // The document held for comment editing (0 none).
  std::uint32_t commentHold = 0;
  // The last WORKSTATION find was answered with the built-in defaults.
  bool workstationDefault = false;
  int recoveryCode = 0;
  TransportState transports;
};

// The state of the session in force.
DosState& CurrentDosState();

}  // namespace ql::dos
