// The caret, cursor shapes, icons and the clipboard.
//
// Cursors: LoadCursor(0, IDC_WAIT) and the other stock shapes answer the IDC_ number as the
// handle; a program's own named cursors get handles of their own. Each change of the shown
// cursor is a transcript line "cursor NAME" (arrow, wait, ibeam, cross, uparrow, or the
// resource name).
// Clipboard: text formats only (CF_TEXT, CF_OEMTEXT), held in the process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winsys/types.h"

namespace ql::winsys {

BOOL CreateCaret(HWND hwnd, UINT bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
HWND GetCaretWindow();
HCURSOR LoadCursor(HINSTANCE instance, std::uintptr_t stockId);
HCURSOR LoadCursor(HINSTANCE instance, const std::string& name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* pt);
std::string CursorName(HCURSOR cursor);

HICON LoadIcon(HINSTANCE instance, std::uintptr_t stockId);
HICON LoadIcon(HINSTANCE instance, const std::string& name);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Clipboard calls answer 0 unless the clipboard is open.
BOOL SetClipboardText(const std::string& text, UINT format = 1);
std::string GetClipboardText(UINT format = 1);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

}  // namespace ql::winsys
