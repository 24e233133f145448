// The command line of the viewer-control previewer, as the client's launcher builds it:
//
//   PATH [TOKEN NUMBER [TITLE][!!STATUS]] [|DIGIT]
//
// The arguments are joined with single blanks into one line (OEM text, converted to ANSI
// before it is split). A final vertical bar and digit say whether the document may be handed
// back to the client: an odd digit forbids it; the rest is cut to 255 characters. The path is the first
// word; when more than blanks follow it, the token (at most 8 characters kept) and the
// document number must each be followed by a blank; the title (at most 70 characters) runs
// to "!!" or the end, the status text (at most 80) after it; blanks that end either are
// dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::previewer {

inline constexpr std::size_t kMaxCommandLine = 255;
inline constexpr std::size_t kMaxToken = 8;
inline constexpr std::size_t kMaxTitle = 70;
inline constexpr std::size_t kMaxStatusText = 80;

struct PreviewCommandLine {
  std::string path;
  std::string token;
  std::int32_t number = 0;  // 0: no document number was given
  std::string title;
  std::string status;
  bool openInClientAllowed = true;
};

// 0 with *out filled in, or -1 when the line is refused (empty, a token or number without
// the blank after it, a number outside 32 bits).
int ParsePreviewCommandLine(std::string_view oemLine, PreviewCommandLine* out);

}  // namespace ql::previewer
