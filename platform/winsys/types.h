// Handles, parameters and procedure types of the window layer.
// Handles are small integers (0 is "none"), as on the old platform, so that they travel in
// message parameters unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ql::winsys {

using HWND = std::uint32_t;
using HMENU = std::uint32_t;
using HACCEL = std::uint32_t;
using HINSTANCE = std::uint32_t;
using HMODULE = HINSTANCE;
using HCURSOR = std::uint32_t;
using HICON = std::uint32_t;
using HBRUSH = std::uint32_t;
using HDC = std::uint32_t;
using HFONT = std::uint32_t;
using HGDIOBJ = std::uint32_t;
using UINT = std::uint32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = std::uint16_t;

// A window procedure; also the form of subclass and dialog procedures.
using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// A dialog procedure answers non-zero when it handled the message.
using DLGPROC = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;
using TIMERPROC = std::function<void(HWND, UINT, UINT, DWORD)>;

struct POINT {
  int x = 0;
  int y = 0;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<std::int16_t>(LOWORD(lp)); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<std::int16_t>(HIWORD(lp)); }

}  // namespace ql::winsys
