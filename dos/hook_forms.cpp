/*
 * Supplies the answers the DOS utilities give to client hooks. Most forms return a constant
 * without looking at their arguments; the video mode, the rights test and the login prompt pass
 * the call on to working code. The table refusal and the rights lookup stand outside the forms
 * namespace, so library code can call them directly.
 */
#include "dos/hook_forms.h"

#include <cstdio>
#include <vector>

#include "core/data_dictionary.h"
#include "core/session_context.h"
#include "dos/api.h"
#include "dos/credential_prompt.h"
#include "dos/entry_guard.h"
#include "platform/console/console.h"

namespace ql::dos {

namespace {
constexpr int kRefusedTableText = 770;
constexpr int kRightsTableBytes = 64;
constexpr int kRightsRowBytes = 4;
}  // namespace

int RejectRequestType(int table) {
  if (!core::IsTableNumber(table)) return FailWithString(768, kApiBadParameter);
  switch (table) {
    case core::kComment:
    case core::kControl:
    case core::kWords:
    case core::kRequests: return FailWithString(kRefusedTableText, kApiTableRefused);
    default: return 0;
  }
}

// Byte 2 of row 3 is at 2 + 4 x 3 = 14; row 16 starts at 64 and answers 0. The answer is the
// masked bits, not 0 or 1: mask 06h on a byte of 05h gives 4.
int TestRightsTableByte(int byteIndex, int row, int mask) {
  if (byteIndex < 0 || row < 0 || !core::ContextExists()) return 0;
  const long at = static_cast<long>(byteIndex) + static_cast<long>(kRightsRowBytes) * row;
  if (at >= kRightsTableBytes) return 0;
  // Sized by the context item itself, so the test below also covers an item shorter than 64 bytes.
  std::vector<std::uint8_t> table(core::ContextItemSize(core::kCtxRightsTable), 0);
  if (static_cast<std::size_t>(at) >= table.size()) return 0;
  core::GetContextItem(core::kCtxRightsTable, table);
  return mask & table[static_cast<std::size_t>(at)];
}

namespace forms {

int GetCursorShape() { return -1; }
int ReadMenuKey() { return 0; }
int PassDocumentEventToHost(int, std::uint32_t, int, const std::uint8_t*, int) { return -1; }
// Nothing provides a missing include file: its open is not tried again.
int ProvideIncludeFile(const char*) { return -1; }
int QueryClientKind() { return 1; }
int HasUserRight(int) { return 0; }
int TestRightsTable(int byteIndex, int row, int mask) { return TestRightsTableByte(byteIndex, row, mask); }
int ShowFieldPrompt(TextWindow*, FieldNode*, char*, int) { return -1; }
int OpenHostTransport(const char*, const char*) { return -1; }
int IsHostTransportAvailable() { return 0; }
int GetVideoMode() { return console::VideoMode(); }

void SendShellMacro(const char*) {
  std::fputs("Not running under KW Shell!\n", stderr);
  std::fflush(stderr);
}

// The dos:: qualifier is needed: without it the name would find this function and call it without
// end.
int PromptNetworkLogin(char* credentials, const char* server, int mode) {
  return dos::PromptNetworkLogin(credentials, server, mode);
}

}  // namespace forms
}  // namespace ql::dos
