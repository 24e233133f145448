// The user's SCREEN record (the layout of his profile screen), read once and kept, and the
// map between the profile screen's items and the display entries of that record.
#pragma once

#include <cstdint>
#include <span>

namespace ql::winclient {

inline constexpr std::size_t kScreenRecordLength = 989;

// Copies the user's SCREEN record: the one his USERS record names, else "DEFAULT" (after
// error box 696), else the first one; none at all, or no USERS record, is fatal -8. Its
// profile defaults (from byte 388) are in display form.
void LoadScreenRecord(std::span<std::uint8_t, kScreenRecordLength> buffer);
// The kept record is read again at the next load.
void ReloadScreenRecord();

// Display entry -> profile-screen item (-1: none; -2 outside the table) and back (-1).
int EntryToItem(int entry);
int ItemToEntry(int item);

}  // namespace ql::winclient
