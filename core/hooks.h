// The client hooks: operations that the libraries call but whose bodies belong to the program
// that links them (text windows, screens, command handlers, message boxes and prompts, the
// network transports other than the local one, host mode, DDE and OLE entries).
//
// Every hook is declared once, in the table below, as ql::core::hooks::<Name>. Each form of
// the hooks is a namespace with a function of the same name and signature (noop::, the
// do-nothing forms; recording::, the test form; the real forms live with the code that owns
// them). Each program has ONE hooks_<program>.cpp that defines every ql::core::hooks::<Name>
// by forwarding to the form it uses, e.g.
//
//     void ql::core::hooks::ShowTextWindow(TextWindow* w) { noop::ShowTextWindow(w); }
//
// or all at once with QL_FORWARD_HOOK (at the end of this file).
// A missing binding is a link error; there are no weak symbols.
//
// Table columns: result type, name, parameters, arguments, result of the no-op form.
#pragma once

#include <cstdint>
#include <span>

namespace ql::winclient {
struct TextWindow;  // a character-cell window of the client; null when none was made
struct FieldNode;   // a field of a screen's field list
}  // namespace ql::winclient

namespace ql::core {

using winclient::FieldNode;
using winclient::TextWindow;
using HookWindow = std::uint32_t;  // a window handle of platform/winsys (HWND)

// clang-format off
#define QL_CLIENT_HOOKS(X) \
  /* Transports other than the local one: the answer stands in the same block on return. */ \
  X(void, SendSpxRequest, (std::span<std::uint8_t> block), (block), 0) \
  X(void, SendTcpRequest, (std::span<std::uint8_t> block), (block), 0) \
  X(void, SendDecnetRequest, (std::span<std::uint8_t> block), (block), 0) \
  X(void, SendPipeRequest, (std::span<std::uint8_t> block), (block), 0) \
  X(void, SendHostRequest, (std::span<std::uint8_t> block), (block), 0) \
  /* 0 success, -1 failure with the text in LastErrorText. */ \
  X(int, OpenSpxTransport, (const char* server, const char* path), (server, path), 0) \
  X(int, OpenTcpTransport, (const char* server, const char* path), (server, path), 0) \
  X(int, OpenDecnetTransport, (const char* server, const char* path), (server, path), 0) \
  X(int, OpenPipeTransport, (const char* server, const char* path), (server, path), 0) \
  X(int, OpenHostTransport, (const char* server, const char* path), (server, path), 0) \
  X(void, CloseSpxTransport, (), (), 0) \
  X(void, CloseTcpTransport, (), (), 0) \
  X(void, CloseDecnetTransport, (), (), 0) \
  X(void, ClosePipeTransport, (), (), 0) \
  X(void, CloseHostTransport, (), (), 0) \
  /* Non-zero: the transport of that name may be chosen. */ \
  X(int, IsSpxTransportAvailable, (), (), 0) \
  X(int, IsTcpTransportAvailable, (), (), 0) \
  X(int, IsDecnetTransportAvailable, (), (), 0) \
  X(int, IsPipeTransportAvailable, (), (), 0) \
  X(int, IsHostTransportAvailable, (), (), 0) \
  /* Text windows and the screen; every window hook accepts the null window. */ \
  X(TextWindow*, CreateTextWindow, (int column, int row, int height, int width, int type, const char* title, int attribute), (column, row, height, width, type, title, attribute), nullptr) \
  X(void, ShowTextWindow, (TextWindow* window), (window), 0) \
  X(void, CloseTextWindow, (TextWindow* window), (window), 0) \
  X(void, ClearTextWindow, (TextWindow* window), (window), 0) \
  X(void, ClearScreen, (), (), 0) \
  /* The caller formats; the hook writes the text at the window's cursor. */ \
  X(void, PrintWindowFormatted, (TextWindow* window, const char* text), (window, text), 0) \
  X(void, WriteWindowText, (const char* text), (text), 0) \
  X(void, SetTextWindowCursor, (TextWindow* window, int column, int row), (window, column, row), 0) \
  /* 0 hidden, 1 normal, 2 insert. */ \
  X(void, SetCursorShape, (int shape), (shape), 0) \
  X(void, UpdateWindowForState, (TextWindow* window, int programState), (window, programState), 0) \
  X(int, ColumnsToPixels, (int count, TextWindow* window), (count, window), 0) \
  X(int, RowsToPixels, (int count, TextWindow* window), (count, window), 0) \
  X(int, PixelsToColumns, (int pixels, TextWindow* window), (pixels, window), 0) \
  X(int, PixelsToRows, (int pixels, TextWindow* window), (pixels, window), 0) \
  X(int, GetButtonBarHeight, (int style), (style), 0) \
  X(int, GetButtonBarStyle, (), (), 0) \
  X(void, ApplyScreenPreferences, (), (), 0) \
  X(void, OnProfileScreenCreated, (), (), 0) \
  X(void, PrepareMainFrame, (char* buffer, int zero), (buffer, zero), 0) \
  X(void, RefreshFrameControls, (), (), 0) \
  X(long, HandleMessage1524, (std::uintptr_t wordParam, long a, long b, long c), (wordParam, a, b, c), 0) \
  X(int, HandleSystemClose, (), (), 0) \
  X(void, DecorateDialog, (HookWindow dialog), (dialog), 0) \
  X(void, SetControlColors, (std::uint32_t deviceContext, int mode, std::uintptr_t windowOrRecord, HookWindow control), (deviceContext, mode, windowOrRecord, control), 0) \
  X(std::uint32_t, AttachListWindowHook, (HookWindow window, int a, int b), (window, a, b), 0) \
  X(void, RestoreListWindowHook, (std::uint32_t saved), (saved), 0) \
  X(void, AfterListWindowDestroyed, (), (), 0) \
  X(void, OnSubWindowCreated, (HookWindow window), (window), 0) \
  X(int, PasteFromClipboard, (), (), 0) \
  X(int, CopyToClipboard, (int mode), (mode), 0) \
  X(int, ShowFieldHelp, (int fieldId, int handlerId), (fieldId, handlerId), 0) \
  /* Commands and documents of the interactive client. */ \
  X(int, RunCommand145, (int a, int b), (a, b), a) \
  X(void, RunCommand80, (), (), 0) \
  X(void, RunCommand81, (), (), 0) \
  X(void, RunCommand85, (), (), 0) \
  X(void, RunCommand97, (), (), 0) \
  X(void, RunCommand160, (TextWindow* window), (window), 0) \
  X(void, RunCommand162, (), (), 0) \
  X(void, RunCommand163, (), (), 0) \
  X(void, RunCommand82, (int flag), (flag), 0) \
  X(void, RunCommand158, (int flag), (flag), 0) \
  X(int, RunCommand91, (), (), 0) \
  X(int, RunCommand92, (), (), 0) \
  X(int, RunCommand146, (), (), 0) \
  X(int, RunCommand149, (), (), 0) \
  X(int, RunCommand150, (), (), 0) \
  X(int, RunCommand151, (), (), 0) \
  X(int, RunCommand152, (), (), 0) \
  X(int, RunCommand155, (), (), 0) \
  X(int, RunCommand147, (int one), (one), 0) \
  X(int, RunCommand148, (int one), (one), 0) \
  X(int, RunCommand87, (), (), 0) \
  X(int, RunCommand90, (), (), 0) \
  X(int, RunCommand153, (), (), 0) \
  X(int, RunCommand154, (), (), 0) \
  X(int, RunCommand106, (), (), 0) \
  X(int, RunCommand107, (), (), 0) \
  X(int, RunCommand108, (), (), 0) \
  X(int, RunSearch, (int mode, const char* storedSearch, int count), (mode, storedSearch, count), 0) \
  X(void, ShowSearchResults, (), (), 0) \
  X(std::uint32_t, ShowDocumentList, (const std::uint8_t* rights, const std::uint32_t* documents, int count, int* out1, int* out2, int* out3, int* out4, int flags), (rights, documents, count, out1, out2, out3, out4, flags), 0) \
  X(int, SelectVersionRow, (), (), 0) \
  X(int, CheckApplicationField, (const char* applicationCode, int justFilledIn), (applicationCode, justFilledIn), 0) \
  X(void, RefreshProfileRow, (const std::uint8_t* profile), (profile), 0) \
  X(void, NotifyProfileUpdated, (int isCurrentVersion, const std::uint8_t* profile), (isCurrentVersion, profile), 0) \
  X(int, CheckInDocumentFile, (const char* path, int zero), (path, zero), 0) \
  X(int, OpenDocumentByDde, (const char* applicationFile, HookWindow owner, const char* verb, const char* documentPath, std::uint32_t* task), (applicationFile, owner, verb, documentPath, task), 2) \
  /* The DOS utilities' console: the BIOS video mode (7 a monochrome adapter), a shell macro \
     for the word processor's DOS shell, and the network login prompt. credentials: 34 bytes, \
     the user name (17, may hold a default) then the password (17); mode 1 and 3 ask for \
     both, other modes the password only. 0 confirmed, non-zero cancelled. */ \
  X(int, GetVideoMode, (), (), 3) \
  X(void, SendShellMacro, (const char* macro), (macro), 0) \
  X(int, PromptNetworkLogin, (char* credentials, const char* server, int mode), (credentials, server, mode), 1) \
  /* Host mode, templates and exit. */ \
  X(int, PassDocumentEventToHost, (int event, std::uint32_t document, int version, const std::uint8_t* argumentRecord, int flag), (event, document, version, argumentRecord, flag), 0) \
  X(int, ProvideIncludeFile, (const char* fileName), (fileName), 0) \
  X(void, CleanUpBeforeExit, (), (), 0) \
  /* Hooks with a real body in the Windows build (no-op in the DOS build). */ \
  X(bool, IsInputPending, (), (), false) \
  /* mode 2: caption string 3607; other modes: no caption. */ \
  X(void, ShowErrorBox, (const char* text, int mode), (text, mode), 0) \
  X(int, ReadMenuKey, (), (), 0) \
  /* operation 2 shows the help text (text: the literal one), 5 copies the value into text. */ \
  X(int, ShowFieldPrompt, (TextWindow* window, FieldNode* field, char* text, int operation), (window, field, text, operation), 0) \
  X(int, WaitForKeyOrTimeout, (int seconds), (seconds), 0) \
  X(void, SetBusyCursor, (int on), (on), 0) \
  X(int, GetCursorShape, (), (), 0) \
  X(void, PrepareForLaunch, (), (), 0) \
  X(void, RecoverFromLaunch, (), (), 0) \
  X(int, HasUserRight, (int right), (right), 0) \
  /* The mask ANDed with byte (byteIndex + 4 x row) of the 64-byte rights table. */ \
  X(int, TestRightsTable, (int byteIndex, int row, int mask), (byteIndex, row, mask), 0) \
  X(int, FormatFieldValue, (int field, const char* value, char* out, int outSize), (field, value, out, outSize), 0) \
  /* 0 in the Windows build, 1 in the DOS build. */ \
  X(int, QueryClientKind, (), (), 0) \
  X(void, PumpMessages, (), (), 0) \
  X(void, WaitMilliseconds, (long milliseconds), (milliseconds), 0) \
  /* -1 for an unknown handler id. */ \
  X(int, CallFieldHandler, (TextWindow* window, FieldNode* field, char* value, int phase), (window, field, value, phase), -1) \
  /* Exported entries of the rebuild tool. */ \
  X(int, VERSIONDLGPROC, (HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam), (dialog, message, wParam, lParam), 0) \
  X(int, DOCSECURITYDLGPROC, (HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam), (dialog, message, wParam, lParam), 0) \
  X(int, PREFRESULTSDLGPROC, (HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam), (dialog, message, wParam, lParam), 0) \
  X(int, COMMENTDLGPROC, (HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam), (dialog, message, wParam, lParam), 0) \
  X(int, LAUNCHDLGPROC, (HookWindow dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam), (dialog, message, wParam, lParam), 0) \
  X(void, OLESTDMSGFILTER_SETINCOMINGCALLSTATUS, (std::uint32_t a, std::uint32_t b), (a, b), 0) \
  X(std::uint32_t, OLEFLUSHCLIPBOARD, (), (), 0) \
  X(int, SENDKEYS, (const char* keys), (keys), 0) \
  X(void, STORESELECT, (std::uint32_t a, std::uint32_t b), (a, b), 0) \
  X(int, QLSETDOCINFO, (const char* keyFields, const char* fileName), (keyFields, fileName), 0)
// clang-format on

#define QL_DECLARE_HOOK(R, Name, Params, Args, NoopResult) R Name Params;

// The hooks, bound by the program's hooks_<program>.cpp.
namespace hooks {
QL_CLIENT_HOOKS(QL_DECLARE_HOOK)
}  // namespace hooks

// The do-nothing forms (noop_hooks.cpp).
namespace noop {
QL_CLIENT_HOOKS(QL_DECLARE_HOOK)
}  // namespace noop

// Binding every hook at once: a hooks_<program>.cpp names the namespace of its forms and
// expands the table, inside namespace ql::core:
//
//     namespace mendqlw_forms {
//     using namespace noop;            // every hook not named below
//     using boxes::ShowErrorBox;       // a using-declaration wins over the directive
//     }
//     #define QL_HOOK_FORM mendqlw_forms
//     QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
#define QL_FORWARD_HOOK(R, Name, Params, Args, NoopResult) \
  R hooks::Name Params { return QL_HOOK_FORM::Name Args; }

}  // namespace ql::core
