// The user's SCREEN record (the layout of his profile screen), read once and kept, and the
// map between the profile screen's items and the display entries of that record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ql::winclient {

inline constexpr std::size_t kScreenRecordLength = 989;

// Copies the user's SCREEN record: the one his USERS record names, else "DEFAULT" (after
// error box 696), else the first one; none at all, or no USERS record, is fatal -8. Its
// profile defaults (from byte 388) are in display form.
void LoadScreenRecord(std::span<std::uint8_t, kScreenRecordLength> buffer);
// The kept record is read again at the next load.
void ReloadScreenRecord();

// The display entry of a profile-screen item in the user's SCREEN record (field 276, 9-byte
// entries from byte 15): the column and width of the item's description text and the program
// state in which it is shown (an entry for 16 serves states 32 and -4 too).
struct DisplayEntry {
  bool present = false;
  int column = 0;
  int width = 0;
  int state = 0;
};
DisplayEntry DisplayEntryOf(int item);
bool DisplayEntryShownNow(const DisplayEntry& entry);
// The profile defaults of the user's screen: a PROFILES record in display form.
std::vector<std::uint8_t> ScreenProfileDefaults();

// Display entry -> profile-screen item (-1: none; -2 outside the table) and back (-1).
int EntryToItem(int entry);
int ItemToEntry(int item);

}  // namespace ql::winclient
