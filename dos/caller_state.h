// What belongs to the caller of the DOS library rather than to one of its sessions, and so
// follows it from session to session (internal; kept by the session table): the places it
// reserved in the open-file list for its own files, and its held search result.
#pragma once

#include <cstdint>

namespace ql::dos {

// The caller's reservations; the session table moves them into each session it makes current.
int CallerReservations();
void CountCallerReservation(int delta);

// The block handle of the held search result (0 none).
std::uint32_t HeldSearch();
void SetHeldSearch(std::uint32_t handle);

}  // namespace ql::dos
