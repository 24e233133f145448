// The entries for strings, error reports, the CONTROL record and file slots, and the text
// helpers that need no session.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/char_case.h"
#include "core/code_pages.h"
#include "core/collation.h"
#include "core/error_state.h"
#include "core/file_handle_list.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/caller_state.h"
#include "dos/entry_guard.h"

namespace ql::dos {
namespace {

constexpr int kFromOem = 1;
constexpr int kToOem = 2;

// Copies at most text.size() - 1 characters and terminates; nothing for an empty buffer.
void CopyCut(std::string_view source, std::span<char> text) {
  if (text.empty()) return;
  const std::size_t n = std::min(source.size(), text.size() - 1);
  std::memcpy(text.data(), source.data(), n);
  text[n] = '\0';
}

}  // namespace

int ApiGetString(int id, std::span<char> text) {
  return Bracketed([&] {
    return Guarded([&] {
      const char* found = core::GetString(id);
      const std::string_view string(found != nullptr ? found : "");
      CopyCut(string, text);
      const int length = static_cast<int>(string.size());
      core::ReleaseString();
      return length;
    });
  });
}

int ApiGetErrorText(std::span<char> text) {
  return Bracketed([&] {
    CopyCut(core::LastErrorText(), text);
    return 0;
  });
}

int ApiGetErrorCode() {
  if (const int entered = EnterSession(); entered != 0) return entered;
  return core::ErrorNumber();
}

int ApiGetControlRecord(std::span<std::uint8_t> buffer) {
  return Bracketed([&] {
    const auto& control = core::CurrentRequestState().controlRecord;
    std::memcpy(buffer.data(), control.data(), std::min(buffer.size(), control.size()));
    return 0;
  });
}

// A fatal error while the list changes answers -1, not its code.
int ApiRequestHandle() {
  return Bracketed([&] {
    const int result = Guarded([&] {
      core::TouchFileHandle(core::kReservation);
      return 0;
    });
    if (result != 0) return kApiFailed;
    CountCallerReservation(+1);
    return 0;
  });
}

int ApiReleaseHandle() {
  return Bracketed([&] {
    // Only the caller's own reservations: the library's (its string file's) stay.
    if (CallerReservations() == 0) return kApiFailed;
    const int result = Guarded([&] { return core::TouchFileHandle(-core::kReservation) == 1 ? 0 : kApiFailed; });
    if (result != 0) return kApiFailed;
    CountCallerReservation(-1);
    return 0;
  });
}

int ApiUpperText(std::string& text) {
  core::UpperText(text.data());
  return 0;
}

int ApiConvertText(int mode, std::string& text) {
  if (mode == kFromOem) {
    core::OemTextToAnsi(text.data(), 0);
  } else if (mode == kToOem) {
    core::AnsiTextToOem(text.data(), 0);
  } else {
    return kApiBadParameter;
  }
  return 0;
}

int ApiCollateText(std::string& text) {
  core::CollateText(text.data(), text.size());
  return 0;
}

std::size_t AppendBackslash(std::string& path) {
  const std::size_t length = path.size();
  if (path.empty() || path.back() != '\\') path += '\\';
  return length;
}

}  // namespace ql::dos
