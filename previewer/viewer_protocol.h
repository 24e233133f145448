// The viewer control: a library that registers the window class "SCCVIEWER59" and is driven
// only by messages sent to its window. These are the messages, the notifications it posts to
// its parent and the blocks some of them fill, as the previewer and the client use them.
//
// Messages (wParam, lParam -> answer):
//   2056 kSetCommandBase   first id of the viewer's own commands (5000 in the previewer), 0
//   2027 kSetDisplayMode   2, 0
//   2032 kSetOptions       0xE001, 0
//   2024 kViewFile         0, the file's path (ANSI text) -> 0 shown, else an error number
//   2025 kCloseFile        0, 0
//   2034 kGetStatus        0, a StatusBlock
//   2043 kGetDisplayState  0, a DisplayStateBlock
//   2046 kRunCommand       a command from the base up (an item of the viewer's popup), 0
//   2028 kCopy             0, 0: the selection, else the page shown, to the clipboard
//   2042 kFindNext         0, 0 -> 0 found, non-zero not found
//   2049 kPrint            the owner window, 0
//   2050 kPrintSetup       0, 0
//   2052 kSelectAll        0, 0
//   2055 kFind             the owner window, a FindBlock -> 0 found (or cancelled), non-zero
//                          not found
// Notifications posted to the parent (wParam, lParam 0):
//   2131 kDisplayChanged   the display type or the viewer's popup changed
//   2134 kRefresh          the status texts changed (another page, a find)
//
// Blocks (little-endian; texts zero-terminated within their field):
//   StatusBlock (214 bytes)       0: u16 size, set to 214 by the caller   2: text 1 (80 bytes,
//                                 the page: "Page 2 of 5")   82: text 2 (80 bytes, the
//                                 document's kind)   162: 52 bytes not used
//   DisplayStateBlock (26 bytes)  16: u32 the viewer's popup menu, 0 none   22: u16 display
//                                 type (1 nothing shown, 3 word-processor document, 6 plain
//                                 text)   24: u16 flag (not 0: a display without a popup)
//   FindBlock (88 bytes)          0: the find text (at most 81 characters)   82, 84, 86: u16
//                                 options, preset by the caller to 2, 4 and 1
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/winsys/types.h"

namespace ql::previewer::viewer {

inline constexpr char kViewerClass[] = "SCCVIEWER59";
inline constexpr char kViewerLibrary[] = "SC59VW.DLL";

inline constexpr winsys::UINT kSetCommandBase = 2056;
inline constexpr winsys::UINT kSetDisplayMode = 2027;
inline constexpr winsys::UINT kSetOptions = 2032;
inline constexpr winsys::UINT kViewFile = 2024;
inline constexpr winsys::UINT kCloseFile = 2025;
inline constexpr winsys::UINT kGetStatus = 2034;
inline constexpr winsys::UINT kGetDisplayState = 2043;
inline constexpr winsys::UINT kRunCommand = 2046;
inline constexpr winsys::UINT kCopy = 2028;
inline constexpr winsys::UINT kFindNext = 2042;
inline constexpr winsys::UINT kPrint = 2049;
inline constexpr winsys::UINT kPrintSetup = 2050;
inline constexpr winsys::UINT kSelectAll = 2052;
inline constexpr winsys::UINT kFind = 2055;

inline constexpr winsys::UINT kDisplayChanged = 2131;
inline constexpr winsys::UINT kRefresh = 2134;

// Display types.
inline constexpr int kNothingShown = 1;
inline constexpr int kWordProcessorDisplay = 3;
inline constexpr int kTextDisplay = 6;

// The viewer's own commands, counted from the base of kSetCommandBase.
inline constexpr int kNextPageCommand = 0;
inline constexpr int kPreviousPageCommand = 1;
inline constexpr int kFirstPageCommand = 2;
inline constexpr int kLastPageCommand = 3;

// kViewFile's answer for a document that is protected by a password or encrypted (the DOS
// "invalid data" number); a file that cannot be opened answers its DOS error number.
inline constexpr int kProtectedDocument = 13;

// A zero-terminated text of a block field: at most size - 1 characters.
inline std::string FieldText(const std::uint8_t* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  const std::size_t n = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field) : size - 1;
  return std::string(reinterpret_cast<const char*>(field), n);
}
inline void PutFieldText(std::uint8_t* field, std::size_t size, const std::string& text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

struct StatusBlock {
  static constexpr std::size_t kSize = 214;
  static constexpr std::size_t kPageText = 2;
  static constexpr std::size_t kKindText = 82;
  static constexpr std::size_t kTextSize = 80;
  std::array<std::uint8_t, kSize> bytes{};
};

struct DisplayStateBlock {
  static constexpr std::size_t kSize = 26;
  static constexpr std::size_t kPopup = 16;
  static constexpr std::size_t kType = 22;
  static constexpr std::size_t kFlag = 24;
  std::array<std::uint8_t, kSize> bytes{};
};

struct FindBlock {
  static constexpr std::size_t kSize = 88;
  static constexpr std::size_t kTextSize = 82;
  static constexpr std::size_t kOptions[3] = {82, 84, 86};
  std::array<std::uint8_t, kSize> bytes{};
};

}  // namespace ql::previewer::viewer
