#include "platform/console/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dosfs/dosfs.h"

namespace ql::console {
namespace {

// Waiting this long after an Escape byte tells a lone Escape key from the start of the
// sequence a cursor or function key sends.
constexpr int kSequenceGapMs = 30;

// One byte of standard input; nullopt at its end or on an error.
std::optional<unsigned char> ReadByte() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

bool ByteFollows(int ms) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, ms) > 0;
}

// The terminal settings a RawKeyboard put aside; set while one is alive.
struct SavedTerminal {
  termios settings{};
  int holders = 0;
};

SavedTerminal& Saved() {
  static SavedTerminal saved;
  return saved;
}

// The rest of an escape sequence: "[" or "O", then bytes up to a letter or "~".
void SkipSequence() {
  while (ByteFollows(kSequenceGapMs)) {
    const auto byte = ReadByte();
    if (!byte) return;
    if ((*byte >= 'A' && *byte <= 'Z') || (*byte >= 'a' && *byte <= 'z') || *byte == '~') return;
  }
}

// A UTF-8 character whose lead byte was read, as one OEM byte.
int DecodeCharacter(unsigned char lead) {
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0) return kKeyOther;  // a stray continuation byte
  std::string utf8(1, static_cast<char>(lead));
  for (int i = 0; i < extra; ++i) {
    const auto next = ReadByte();
    if (!next) return kKeyEscape;
    utf8 += static_cast<char>(*next);
  }
  const auto oem = dosfs::Utf8ToOem(utf8);
  if (!oem || oem->size() != 1) return kKeyOther;
  return static_cast<unsigned char>((*oem)[0]);
}

int KeyOfByte(unsigned char byte, bool terminal) {
  switch (byte) {
    case '\n':
    case '\r': return kKeyEnter;
    case 0x7F:
    case 0x08: return kKeyBackspace;
    case 0x1B:
      if (terminal && ByteFollows(kSequenceGapMs)) {
        SkipSequence();
        return kKeyOther;
      }
      return kKeyEscape;
    default: break;
  }
  if (byte < 0x80) return byte;
  return DecodeCharacter(byte);
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

RawKeyboard::RawKeyboard() {
  SavedTerminal& saved = Saved();
  if (saved.holders > 0) {
    ++saved.holders;
    active_ = true;
    return;
  }
  termios current{};
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &current) != 0) return;
  termios raw = current;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  saved.settings = current;
  saved.holders = 1;
  active_ = true;
}

RawKeyboard::~RawKeyboard() {
  if (!active_) return;
  SavedTerminal& saved = Saved();
  if (--saved.holders == 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved.settings);
}

int ReadKey() {
  std::fflush(stdout);
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  const RawKeyboard raw;
  const auto byte = ReadByte();
  if (!byte) return kKeyEscape;
  return KeyOfByte(*byte, terminal);
}

int PollKey() {
  std::fflush(stdout);
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  const RawKeyboard raw;
  if (!ByteFollows(0)) return 0;
  const auto byte = ReadByte();
  if (!byte) return 0;
  return KeyOfByte(*byte, terminal);
}

void Write(std::string_view oemText) {
  const std::string shown = dosfs::OemToUtf8(oemText);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
}

void MoveCursor(int column, int row) {
  if (::isatty(STDOUT_FILENO) == 0) return;
  std::printf("\x1b[%d;%dH", row, column);
  std::fflush(stdout);
}

int VideoMode() {
  const char* type = std::getenv("TERM");
  const std::string name = type != nullptr ? type : "";
  if (name == "dumb" || EndsWith(name, "-mono") || EndsWith(name, "-m")) return 7;
  return 3;
}

}  // namespace ql::console
