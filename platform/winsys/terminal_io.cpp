// ncurses under the window layer: the terminal taken and given back, images drawn, input read.
#include "platform/winsys/terminal_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winsys/winuser.h"

// ncurses last: its macros (OK, ERR, timeout, clear ...) must not meet the layer's headers.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace ql::winsys::detail {

namespace {

// The terminal as the program holds it, with what CloseTerminal needs to give it back: the shell's
// modes and the real standard error.
struct Terminal {
  bool usableKnown = false;
  bool usable = false;
  bool open = false;
  bool atExitRegistered = false;
  SCREEN* screen = nullptr;
  termios shellModes{};
  bool haveShellModes = false;
  int savedStderr = -1;   // the real standard error while it is kept aside
  int keptStderr = -1;    // the file that keeps it meanwhile
  bool sixteenColours = false;
  std::vector<ScriptKey> definedKeys;  // codes from kFirstDefinedKey on
};

Terminal& Term() {
  static Terminal t;
  return t;
}

// What the signal handler writes to give the terminal back without calling into ncurses.
char g_restoreBytes[256];
std::size_t g_restoreLength = 0;
termios g_shellModes;
// Set last when the restore data is complete and cleared before it is used or torn down, so the
// handler neither reads half-filled data nor restores twice.
volatile sig_atomic_t g_restoreArmed = 0;
int g_savedStderr = -1;
int g_keptStderr = -1;

// KEY_MAX is the highest code ncurses uses itself, so codes above it are free. A code minus this
// number is the index into definedKeys.
constexpr int kFirstDefinedKey = KEY_MAX + 1;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Copies what standard error wrote while the terminal was taken to the real one.
void ReplayKeptStderr(int kept, int real) {
  if (kept < 0 || real < 0) return;
  char buf[4096];
  // The descriptor shares its file offset with the standard error that wrote the file, so it
  // stands at the end and has to be rewound before reading.
  if (lseek(kept, 0, SEEK_SET) < 0) return;
  for (;;) {
    const ssize_t n = read(kept, buf, sizeof buf);
    if (n <= 0) break;
    ssize_t done = 0;
    while (done < n) {
      // write may take only part of the buffer, so the loop goes on from what was done.
      const ssize_t w = write(real, buf + done, static_cast<std::size_t>(n - done));
      if (w <= 0) return;
      done += w;
    }
  }
}

// Works from the plain g_ copies and keeps to calls that POSIX allows in a signal handler, because
// the signal may arrive in the middle of an ncurses call.
void OnFatalSignal(int sig) {
  if (g_restoreArmed) {
    g_restoreArmed = 0;
    ssize_t ignored = write(STDOUT_FILENO, g_restoreBytes, g_restoreLength);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_shellModes);
    if (g_savedStderr >= 0) {
      // Must come before the replay, which writes to STDERR_FILENO; otherwise the kept text would
      // go back into the file it is read from.
      dup2(g_savedStderr, STDERR_FILENO);
      ReplayKeptStderr(g_keptStderr, STDERR_FILENO);
    }
  }
  // With the default action back in place, raising the signal again ends the process by that
  // signal, so the parent sees the true cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

void AddRestoreBytes(const char* capability) {
  const char* s = tigetstr(const_cast<char*>(capability));
  // tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
  // capability.
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  const std::size_t n = std::strlen(s);
  // One that does not fit is left out whole, as half an escape sequence would garble the terminal.
  if (g_restoreLength + n >= sizeof g_restoreBytes) return;
  std::memcpy(g_restoreBytes + g_restoreLength, s, n);
  g_restoreLength += n;
}

// Needs shellModes and both kept descriptors already set in Term(), so OpenTerminal calls it near
// its end. The strings are fetched now because the handler cannot ask terminfo for them.
void PrepareSignalRestore() {
  g_restoreLength = 0;
  // Ends mouse reporting; if it stayed on, the shell would receive bytes for each click after the
  // program died.
  static const char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";
  std::memcpy(g_restoreBytes, kMouseOff, sizeof kMouseOff - 1);
  g_restoreLength = sizeof kMouseOff - 1;
  // In order: plain attributes, visible cursor, keypad mode off, and back from the alternate
  // screen.
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AddRestoreBytes(cap);
  g_shellModes = Term().shellModes;
  g_savedStderr = Term().savedStderr;
  g_keptStderr = Term().keptStderr;
  // Armed before the handlers go in, so that no signal can reach OnFatalSignal and end the run
  // without the restore.
  g_restoreArmed = 1;
  for (int sig : kSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// The xterm forms of modified keys (CSI 1;m X and CSI n;m ~), which not every terminal's
// description names, so Ctrl+Home and the like arrive whatever TERM says.
void DefineModifiedKeys() {
  struct Base {
    const char* form;  // %d is the modifier
    unsigned vk;
  };
  static const Base kBases[] = {
      {"\033[1;%dA", VK_UP},    {"\033[1;%dB", VK_DOWN},  {"\033[1;%dC", VK_RIGHT}, {"\033[1;%dD", VK_LEFT},
      {"\033[1;%dH", VK_HOME},  {"\033[1;%dF", VK_END},   {"\033[2;%d~", VK_INSERT}, {"\033[3;%d~", VK_DELETE},
      {"\033[5;%d~", VK_PRIOR}, {"\033[6;%d~", VK_NEXT},  {"\033[1;%dP", VK_F1},    {"\033[1;%dQ", VK_F1 + 1},
      {"\033[1;%dR", VK_F1 + 2}, {"\033[1;%dS", VK_F1 + 3}, {"\033[15;%d~", VK_F1 + 4}, {"\033[17;%d~", VK_F1 + 5},
      {"\033[18;%d~", VK_F1 + 6}, {"\033[19;%d~", VK_F1 + 7}, {"\033[20;%d~", VK_F1 + 8}, {"\033[21;%d~", VK_F1 + 9},
      {"\033[23;%d~", VK_F1 + 10}, {"\033[24;%d~", VK_F1 + 11}};
  Terminal& t = Term();
  t.definedKeys.clear();
  auto define = [&](const std::string& sequence, const ScriptKey& key) {
    // A sequence that is already bound, by the terminal's description or by an earlier call here,
    // keeps its meaning.
    if (key_defined(sequence.c_str()) > 0) return;
    const int code = kFirstDefinedKey + static_cast<int>(t.definedKeys.size());
    // The key is stored only when ncurses accepts the code, which keeps codes and indexes in step:
    // after a refusal the next key tries the same code again.
    if (define_key(sequence.c_str(), code) == OK) t.definedKeys.push_back(key);
  };
  for (const Base& b : kBases)
    for (int m = 2; m <= 8; ++m) {
      char sequence[24];
      std::snprintf(sequence, sizeof sequence, b.form, m);
      ScriptKey key;
      key.vk = b.vk;
      // The modifier less one is a set of bits, 1 for Shift, 2 for Alt and 4 for Ctrl: m = 6 gives
      // 5, which is Ctrl+Shift.
      key.shift = (m - 1) & 1;
      key.alt = (m - 1) & 2;
      key.ctrl = (m - 1) & 4;
      define(sequence, key);
    }
  // Home and End in the forms some terminals send without a modifier.
  for (const char* home : {"\033[1~", "\033[H", "\033OH"}) define(home, ScriptKey{VK_HOME});
  for (const char* end : {"\033[4~", "\033[F", "\033OF"}) define(end, ScriptKey{VK_END});
}

// Picks the pair number by the same formula InitPairs fills in, so the two must change together.
// With 16 colours, foreground 15 on background 1 is 15 * 16 + 1 = 241. With 8, foreground 12 on 1
// is bold with pair 4 * 8 + 1 = 33, and a bright background falls back to its dark form.
short PairFor(std::uint8_t fg, std::uint8_t bg, attr_t* bold) {
  *bold = 0;
  if (!has_colors()) return 0;
  short pair = 0;
  if (Term().sixteenColours) {
    pair = static_cast<short>(fg * 16 + bg);
  } else {
    if (fg >= 8) *bold = A_BOLD;
    pair = static_cast<short>((fg & 7) * 8 + (bg & 7));
  }
  return pair;
}

void InitPairs() {
  if (!has_colors()) return;
  // COLORS and COLOR_PAIRS have their values only after this call.
  start_color();
  // Each foreground with each background takes 16 * 16 = 256 pairs; with fewer, the 8-colour
  // numbering is used.
  Term().sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 256;
  const int n = Term().sixteenColours ? 16 : 8;
  for (int fg = 0; fg < n; ++fg)
    for (int bg = 0; bg < n; ++bg)
      if (fg || bg) init_pair(static_cast<short>(fg * n + bg), static_cast<short>(fg), static_cast<short>(bg));
}

// Rough brightness levels, compared with one another only where the terminal has no colours, to
// choose between normal and reverse.
double Luminance(std::uint8_t index) {
  static const double kLevels[16] = {0, 0.2, 0.3, 0.5, 0.1, 0.25, 0.4, 0.75, 0.5, 0.4, 0.6, 0.9, 0.3, 0.5, 0.8, 1};
  return kLevels[index & 15];
}

// Uses ncurses's own line characters, so a terminal without these glyphs can draw them from its
// alternate character set. Null means the glyph is written as it is.
const cchar_t* LineCharacter(char32_t glyph) {
  switch (glyph) {
    case U'─': return WACS_HLINE;
    case U'│': return WACS_VLINE;
    case U'┌': return WACS_ULCORNER;
    case U'┐': return WACS_URCORNER;
    case U'└': return WACS_LLCORNER;
    case U'┘': return WACS_LRCORNER;
    case U'├': return WACS_LTEE;
    case U'┤': return WACS_RTEE;
    case U'░': return WACS_CKBOARD;
    case U'█': return WACS_BLOCK;
    case U'▲': return WACS_UARROW;
    case U'▼': return WACS_DARROW;
    case U'◄': return WACS_LARROW;
    case U'►': return WACS_RARROW;
    default: return nullptr;
  }
}

ScriptKey KeyOf(unsigned vk, bool shift = false, bool ctrl = false, bool alt = false) {
  ScriptKey k;
  k.vk = vk;
  k.shift = shift;
  k.ctrl = ctrl;
  k.alt = alt;
  return k;
}

// A key code of ncurses as a virtual key; false for codes that name none.
bool KeyFromCode(int code, ScriptKey* key) {
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    // xterm numbers Shift+F1 as F13, Ctrl+F1 as F25, Ctrl+Shift+F1 as F37, Alt+F1 as F49.
    const int n = code - KEY_F(1);
    // Code F30 has n = 29: group 2 is Ctrl and 29 % 12 = 5 is F6, so it becomes Ctrl+F6.
    const int group = n / 12;
    *key = KeyOf(VK_F1 + static_cast<unsigned>(n % 12), group == 1 || group == 3, group == 2 || group == 3, group == 4);
    return true;
  }
  switch (code) {
    case KEY_UP: *key = KeyOf(VK_UP); return true;
    case KEY_DOWN: *key = KeyOf(VK_DOWN); return true;
    case KEY_LEFT: *key = KeyOf(VK_LEFT); return true;
    case KEY_RIGHT: *key = KeyOf(VK_RIGHT); return true;
    case KEY_HOME: *key = KeyOf(VK_HOME); return true;
    case KEY_END: *key = KeyOf(VK_END); return true;
    case KEY_PPAGE: *key = KeyOf(VK_PRIOR); return true;
    case KEY_NPAGE: *key = KeyOf(VK_NEXT); return true;
    case KEY_IC: *key = KeyOf(VK_INSERT); return true;
    case KEY_DC: *key = KeyOf(VK_DELETE); return true;
    case KEY_BACKSPACE: *key = KeyOf(VK_BACK); return true;
    case KEY_ENTER: *key = KeyOf(VK_RETURN); return true;
    case KEY_BTAB: *key = KeyOf(VK_TAB, true); return true;
    case KEY_SR: *key = KeyOf(VK_UP, true); return true;
    case KEY_SF: *key = KeyOf(VK_DOWN, true); return true;
    case KEY_SLEFT: *key = KeyOf(VK_LEFT, true); return true;
    case KEY_SRIGHT: *key = KeyOf(VK_RIGHT, true); return true;
    case KEY_SHOME: *key = KeyOf(VK_HOME, true); return true;
    case KEY_SEND: *key = KeyOf(VK_END, true); return true;
    case KEY_SPREVIOUS: *key = KeyOf(VK_PRIOR, true); return true;
    case KEY_SNEXT: *key = KeyOf(VK_NEXT, true); return true;
    case KEY_SDC: *key = KeyOf(VK_DELETE, true); return true;
    case KEY_SIC: *key = KeyOf(VK_INSERT, true); return true;
    default: break;
  }
  // Wraps to a huge number for a code below the first defined one, so the test of code itself in
  // the next line is needed as well.
  const std::size_t defined = static_cast<std::size_t>(code - kFirstDefinedKey);
  if (code >= kFirstDefinedKey && defined < Term().definedKeys.size()) {
    *key = Term().definedKeys[defined];
    return true;
  }
  // The terminal's own names of modified keys ("kHOM5": Home with Ctrl), where it has them.
  const char* name = keyname(code);
  if (!name || name[0] != 'k') return false;
  static const struct {
    const char* stem;
    unsigned vk;
  } kStems[] = {{"kUP", VK_UP},   {"kDN", VK_DOWN},  {"kLFT", VK_LEFT}, {"kRIT", VK_RIGHT}, {"kHOM", VK_HOME},
                {"kEND", VK_END}, {"kPRV", VK_PRIOR}, {"kNXT", VK_NEXT}, {"kIC", VK_INSERT}, {"kDC", VK_DELETE}};
  for (const auto& s : kStems) {
    const std::size_t n = std::strlen(s.stem);
    if (std::strncmp(name, s.stem, n) == 0 && name[n] >= '2' && name[n] <= '8' && name[n + 1] == '\0') {
      // The digit holds the same modifier bits as in DefineModifiedKeys: "kLFT4" gives 3, Shift
      // with Alt. KeyOf takes Ctrl before Alt, hence the order 1, 4, 2.
      const int m = name[n] - '1';
      *key = KeyOf(s.vk, m & 1, m & 4, m & 2);
      return true;
    }
  }
  return false;
}

// A character of the keyboard: control characters as the keys that make them.
void CharacterEvent(wint_t c, bool alt, TerminalEvent* e) {
  // Tab, Enter and Backspace are tested before the range 1 to 26, which they share with Ctrl+I,
  // Ctrl+J, Ctrl+M and Ctrl+H; those combinations therefore arrive as the named keys.
  e->kind = TerminalEvent::Kind::Key;
  switch (c) {
    case 9: e->key = KeyOf(VK_TAB, false, false, alt); return;
    case 10:
    case 13: e->key = KeyOf(VK_RETURN, false, false, alt); return;
    case 8:
    case 127: e->key = KeyOf(VK_BACK, false, false, alt); return;
    case 27: e->key = KeyOf(VK_ESCAPE, false, false, alt); return;
    // Terminals send a zero byte for Ctrl+Space.
    case 0: e->key = KeyOf(VK_SPACE, false, true, alt); return;
    default: break;
  }
  if (c >= 1 && c <= 26) {
    // 3 becomes 'A' + 3 - 1, which is Ctrl+C.
    e->key = KeyOf('A' + static_cast<unsigned>(c) - 1, false, true, alt);
    return;
  }
  e->kind = TerminalEvent::Kind::Character;
  e->character = static_cast<char32_t>(c);
  // A character carries no virtual key; DeliverCharacter finds that itself and reads only alt from
  // here.
  e->key = KeyOf(0, false, false, alt);
}

bool MouseEvent(TerminalEvent* e) {
  MEVENT m;
  if (getmouse(&m) != OK) return false;
  e->kind = TerminalEvent::Kind::Mouse;
  e->col = m.x;
  e->row = m.y;
  const mmask_t b = m.bstate;
  // xterm-style terminals report the wheel as buttons 4 and 5, with presses only.
  if (b & BUTTON4_PRESSED) {
    e->button = TerminalEvent::Button::WheelUp;
  } else if (b & BUTTON5_PRESSED) {
    e->button = TerminalEvent::Button::WheelDown;
  } else if (b & (BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED)) {
    e->button = TerminalEvent::Button::Left;
    e->pressed = !(b & BUTTON1_RELEASED);
  } else if (b & (BUTTON3_PRESSED | BUTTON3_RELEASED | BUTTON3_CLICKED)) {
    e->button = TerminalEvent::Button::Right;
    e->pressed = !(b & BUTTON3_RELEASED);
  } else {
    // Other button states give no event, and TakeEvent goes on to the next input.
    return false;
  }
  return true;
}

// One event of what ncurses holds now, without waiting; false when it holds none.
bool TakeEvent(TerminalEvent* e) {
  for (;;) {
    wint_t c = 0;
    // Returns ERR at once when nothing is held, because OpenTerminal put the window in nodelay
    // mode.
    const int rc = get_wch(&c);
    if (rc == ERR) return false;
    bool alt = false;
    int kind = rc;
    if (rc == OK && c == 27) {
      // Esc followed at once by a key is that key with Alt.
      wint_t next = 0;
      // A lone Esc finds nothing behind it and stays Escape. Key codes count as well as
      // characters, so Esc and then Up is Alt+Up.
      const int nrc = get_wch(&next);
      if (nrc != ERR) {
        alt = true;
        kind = nrc;
        c = next;
      }
    }
    *e = TerminalEvent{};
    if (kind == KEY_CODE_YES) {
      if (c == KEY_RESIZE) {
        e->kind = TerminalEvent::Kind::Resize;
        return true;
      }
      if (c == KEY_MOUSE) {
        if (MouseEvent(e)) return true;
        // Goes on instead of returning false, which would mean that ncurses holds nothing and send
        // the caller off to wait with input still unread.
        continue;
      }
      if (!KeyFromCode(static_cast<int>(c), &e->key)) continue;
      e->kind = TerminalEvent::Kind::Key;
      e->key.alt = e->key.alt || alt;
      return true;
    }
    CharacterEvent(c, alt, e);
    return true;
  }
}

}  // namespace

bool TerminalUsable() {
  Terminal& t = Term();
  if (t.usableKnown) return t.usable;
  // Set before the tests, so a refusal is remembered too and the answer stays the same for the
  // whole run.
  t.usableKnown = true;
  const char* type = std::getenv("TERM");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !type || !*type || std::strcmp(type, "dumb") == 0)
    return t.usable = false;
  // Only a probe of the terminal type: the description it loads goes again at once.
  int error = 0;
  // setupterm replaces cur_term, so the former one is put back before the probe is freed;
  // otherwise cur_term would point at freed memory.
  TERMINAL* before = cur_term;
  // With somewhere to store the error, setupterm returns on failure instead of printing a message
  // and ending the program.
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return t.usable = false;
  TERMINAL* probe = set_curterm(before);
  del_curterm(probe);
  t.usable = true;
  return true;
}

// On failure cols and rows stay untouched, so callers set their defaults first.
bool TerminalCells(int* cols, int* rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

bool IsTerminalOpen() { return Term().open; }

// The order matters: locale, shell modes and signals come before ncurses starts, the input modes
// after it, and the signal restore once all it copies is known. Calling it again while open does
// nothing.
bool OpenTerminal() {
  Terminal& t = Term();
  if (t.open) return true;
  if (!TerminalUsable()) return false;
  // ncurses takes the character encoding from the locale in force when it starts, so wide
  // characters depend on this.
  std::setlocale(LC_ALL, "");
  t.haveShellModes = tcgetattr(STDIN_FILENO, &t.shellModes) == 0;
  // Our handlers before ncurses starts, so that it keeps its own off these signals.
  for (int sig : kSignals) signal(sig, SIG_IGN);
  // newterm returns null on failure where initscr would end the program, so the caller can still
  // carry on without a terminal.
  t.screen = newterm(nullptr, stdout, stdin);
  if (!t.screen) {
    for (int sig : kSignals) signal(sig, SIG_DFL);
    return false;
  }
  set_term(t.screen);
  t.open = true;
  // Text written to standard error would land in the middle of the drawn screen, so it goes to a
  // temporary file until CloseTerminal. A standard error that is already redirected is left alone.
  if (isatty(STDERR_FILENO)) {
    std::fflush(stderr);
    std::FILE* kept = std::tmpfile();
    if (kept) {
      // The duplicate keeps the temporary file alive after fclose, which would otherwise delete
      // it.
      t.keptStderr = dup(fileno(kept));
      std::fclose(kept);
      t.savedStderr = dup(STDERR_FILENO);
      dup2(t.keptStderr, STDERR_FILENO);
    }
  }
  cbreak();
  // Ctrl+S and Ctrl+Q are the programs' keys, not a stop and start of the terminal's output
  // (which froze the screen on the previewer's Search accelerator); the shell's modes come back
  // at the end as they were.
  if (termios modes; tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    // Makes these modes the ones ncurses returns to, so it does not bring the output stop back.
    def_prog_mode();
  }
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // TakeEvent relies on reads that never block; the waiting is done by poll in ReadTerminalEvent.
  nodelay(stdscr, TRUE);
  // In milliseconds: long enough to join the bytes of an escape sequence, short enough that a lone
  // Esc feels immediate.
  set_escdelay(25);
  curs_set(0);
  InitPairs();
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                BUTTON3_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED,
            nullptr);
  // Stops ncurses from merging a press and its release into one click; thumb drags and captured
  // buttons need the two apart.
  mouseinterval(0);
  DefineModifiedKeys();
  // The handler writes the shell's modes back, so it is installed only when they were read.
  // Otherwise the signals, ignored since before newterm, get their default action again.
  if (t.haveShellModes)
    PrepareSignalRestore();
  else
    for (int sig : kSignals) signal(sig, SIG_DFL);
  // The terminal may be opened and closed several times, but one exit handler is enough, as
  // CloseTerminal returns at once when nothing is open.
  if (!t.atExitRegistered) {
    t.atExitRegistered = true;
    std::atexit(CloseTerminal);
  }
  return true;
}

void CloseTerminal() {
  Terminal& t = Term();
  if (!t.open) return;
  // Disarmed first, so a signal during the steps below cannot restore a second time or use
  // descriptors that are being closed.
  g_restoreArmed = 0;
  t.open = false;
  mousemask(0, nullptr);
  curs_set(1);
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
  // After endwin, so that the modes the shell had are the last ones set.
  if (t.haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &t.shellModes);
  for (int sig : kSignals) signal(sig, SIG_DFL);
  if (t.savedStderr >= 0) {
    // Flushed while standard error still leads to the file, so buffered text is replayed in its
    // place after the earlier output. The replay itself waits until endwin has given the normal
    // screen back.
    std::fflush(stderr);
    dup2(t.savedStderr, STDERR_FILENO);
    ReplayKeptStderr(t.keptStderr, STDERR_FILENO);
    close(t.savedStderr);
    close(t.keptStderr);
    t.savedStderr = t.keptStderr = -1;
  }
}

void ShowScreenImage(const ScreenImage& image) {
  if (!Term().open) return;
  // The image can be larger than the terminal, as after a size change; only the part they share is
  // drawn.
  const int rows = std::min(image.rows, LINES), cols = std::min(image.cols, COLS);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const ScreenCell& cell = image.At(c, r);
      attr_t bold = 0;
      const short pair = PairFor(cell.fg, cell.bg, &bold);
      attr_t attrs = bold;
      if (cell.attrs & kCellUnderline) attrs |= A_UNDERLINE;
      if (cell.attrs & kCellReverse) attrs |= A_REVERSE;
      // Without colours, light text on a dark ground is shown as reverse. The exclusive or turns a
      // cell that already asked for reverse back to normal, so it still stands out.
      if (!has_colors() && Luminance(cell.bg) < Luminance(cell.fg)) attrs ^= A_REVERSE;
      cchar_t cc;
      if (const cchar_t* line = LineCharacter(cell.glyph)) {
        wchar_t wch[CCHARW_MAX + 1] = {};
        attr_t lineAttrs = 0;
        short linePair = 0;
        // The line character is taken apart and rebuilt with the cell's own colours. Of its
        // attributes only A_ALTCHARSET is kept, since without it the terminal would print a plain
        // letter.
        getcchar(line, wch, &lineAttrs, &linePair, nullptr);
        setcchar(&cc, wch, attrs | (lineAttrs & A_ALTCHARSET), pair, nullptr);
      } else {
        const wchar_t wch[2] = {static_cast<wchar_t>(cell.glyph), 0};
        setcchar(&cc, wch, attrs, pair, nullptr);
      }
      mvadd_wch(r, c, &cc);
    }
  }
  if (image.cursorShown && image.cursorRow < rows && image.cursorCol < cols) {
    move(image.cursorRow, image.cursorCol);
    curs_set(1);
  } else {
    curs_set(0);
  }
  // ncurses sends only the cells that differ from what the terminal shows, so setting them all
  // each time costs little output.
  refresh();
}

bool ReadTerminalEvent(TerminalEvent* event, int timeoutMs) {
  if (!Term().open) return false;
  // Asked before poll, because ncurses may already have read bytes that poll can no longer see on
  // the descriptor.
  if (TakeEvent(event)) return true;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A timeout of 0 only looks, and -1 waits without limit.
  const int ready = poll(&p, 1, timeoutMs);
  if (ready < 0) return TakeEvent(event);  // a signal: a size change shows up as an event
  if (ready == 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The terminal went away: nothing will ever answer, so the run ends as a hang-up would.
    CloseTerminal();
    std::exit(kUnscriptedExitCode);
  }
  // The bytes may form no event, such as an unknown key, so false can come back before the timeout
  // is over; WaitForTerminalInput loops for that reason.
  return TakeEvent(event);
}

void RingTerminalBell() {
  if (Term().open) beep();
}

}  // namespace ql::winsys::detail
