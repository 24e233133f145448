// OEM text of the global code page against UTF-8 host names, through glibc's iconv, and the
// code page's own upper and lower case for the bytes above 127 (derived from the Unicode
// case of each byte's character, so case-blind lookup works for accented names too).
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

// Keeps one pair of iconv descriptors and two 256-entry case tables in the global cp, which
// LoadCodePage fills and the conversions read. The descriptors must be open before BuildCaseTables
// runs, because it sends each byte above 127 through them to find its other case. The public
// conversions call internal::State() first and then go through Convert, while the case functions
// in internal read the tables directly and need them loaded already. Without usable descriptors,
// text passes through unchanged and only ASCII letters change case.
struct CodePageState {
  int codePage = 0;
  // -1 is the value iconv_open returns on failure, so "not opened yet" and "could not be opened"
  // look the same to IsOpen.
  iconv_t toUtf8 = reinterpret_cast<iconv_t>(-1);
  iconv_t toOem = reinterpret_cast<iconv_t>(-1);
  unsigned char upper[256];
  unsigned char lower[256];
};
CodePageState cp;

bool IsOpen(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// Runs one whole conversion; `replace` substitutes "?" for an input byte that has no
// character, otherwise such a byte fails the conversion.
std::optional<std::string> Convert(iconv_t cd, std::string_view in, bool replace) {
  if (!IsOpen(cd)) return std::string(in);
  // The descriptors are shared by all calls, so this returns the descriptor to its initial state
  // and nothing left from an earlier, failed text can leak into this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char buffer[256];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // The output is taken before the result is checked, because iconv has already written whatever
    // it converted ahead of the byte that stopped it.
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      // A full buffer is no failure: src and srcLeft have moved on and the next round continues
      // there. For 100 OEM bytes that each become 3 UTF-8 bytes, the first round stores 85 of them
      // (255 bytes) and the second the other 15.
      if (errno == E2BIG) continue;
      if (!replace) return std::nullopt;
      out.push_back('?');
      // iconv leaves src on the offending byte, so it is stepped over by hand; otherwise the loop
      // would stop there forever.
      ++src;
      --srcLeft;
    }
  }
  return out;
}

// Unicode code point of a short UTF-8 text holding one character; -1 otherwise.
long DecodeOne(const std::string& s) {
  if (s.empty()) return -1;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // The lead byte's top bits give the number of continuation bytes. For C3 A9, 0xC3 >> 5 is 6, so
  // extra is 1; the mask 0x3F >> 1 keeps 3 from the lead, and (3 << 6) | 0x29 gives U+00E9. A text
  // longer or shorter than its lead byte announces answers -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || s.size() != static_cast<size_t>(extra + 1)) return -1;
  long cpv = extra == 0 ? c : c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cpv = (cpv << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cpv;
}

std::string Utf8Of(long cpv) {
  std::string s;
  AppendUtf8(s, static_cast<char32_t>(cpv));
  return s;
}

void BuildCaseTables() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // The ASCII mapping is laid down for all 256 entries first, so each byte that the second loop
  // skips still maps to itself.
  for (int b = 0; b < 256; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    cp.upper[b] = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    cp.lower[b] = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
  }
  if (utf8 == static_cast<locale_t>(nullptr)) return;
  for (int b = 128; b < 256; ++b) {
    char byte = static_cast<char>(b);
    // With toUtf8 closed, Convert hands back the raw byte, which DecodeOne rejects as a lone byte
    // above 127, so the entry stays as it is.
    std::optional<std::string> u = Convert(cp.toUtf8, std::string_view(&byte, 1), false);
    if (!u) continue;
    long cpv = DecodeOne(*u);
    if (cpv < 0) continue;
    auto mapTo = [&](long other, unsigned char* table) {
      if (other == cpv) return;
      std::optional<std::string> o = Convert(cp.toOem, Utf8Of(other), false);
      // The entry changes only if the other case is a single byte of this code page. In 437, 0x82
      // (U+00E9) gets 0x90 (U+00C9) as its upper case, but 0xA0 (U+00E1) keeps itself because
      // U+00C1 has no place there.
      if (o && o->size() == 1) table[b] = static_cast<unsigned char>((*o)[0]);
    };
    mapTo(static_cast<long>(towupper_l(static_cast<wint_t>(cpv), utf8)), cp.upper);
    mapTo(static_cast<long>(towlower_l(static_cast<wint_t>(cpv), utf8)), cp.lower);
  }
  freelocale(utf8);
}

}  // namespace

int GlobalCodePage() {
  // Called for its effect alone: the environment has to be read before cp.codePage holds anything
  // but its initial 0.
  internal::State();
  return cp.codePage;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three-byte form: U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string OemToUtf8(std::string_view oem) {
  internal::State();
  // Dereferencing needs no test, because Convert answers nullopt only when replace is false.
  return *Convert(cp.toUtf8, oem, true);
}

std::optional<std::string> Utf8ToOem(std::string_view utf8) {
  internal::State();
  return Convert(cp.toOem, utf8, false);
}

std::optional<std::string> Utf8ToOem(std::string_view utf8, std::string* why) {
  std::optional<std::string> oem = Utf8ToOem(utf8);
  if (oem || why == nullptr) return oem;
  // Name the first character that failed, or the first byte that begins none.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    // substr stops at the end of the text, so a character cut off there comes out too short,
    // DecodeOne answers -1 and its lead byte is the one reported.
    const std::string one(utf8.substr(i, static_cast<std::size_t>(extra < 0 ? 1 : extra + 1)));
    const long cpv = DecodeOne(one);
    char text[96];
    if (cpv < 0) {
      std::snprintf(text, sizeof text, "byte 0x%02X at position %zu is not UTF-8", lead, i + 1);
      *why = text;
      return std::nullopt;
    }
    // Each character is converted alone to find the first one the whole-text conversion could not
    // place.
    if (!Convert(cp.toOem, one, false)) {
      std::snprintf(text, sizeof text, "\" (U+%04lX) has no place in code page %d", cpv, cp.codePage);
      *why = "the character \"" + one + text;
      return std::nullopt;
    }
    i += one.size();
  }
  *why = "the text has no form in code page " + std::to_string(cp.codePage);
  return std::nullopt;
}

namespace internal {

void LoadCodePage(int codePage) {
  // Loading the same page again keeps the descriptors and tables. The initial 0 matches no real
  // code page, so the first load does the work.
  if (cp.codePage == codePage) return;
  if (IsOpen(cp.toUtf8)) iconv_close(cp.toUtf8);
  if (IsOpen(cp.toOem)) iconv_close(cp.toOem);
  cp.codePage = codePage;
  std::string name = "IBM" + std::to_string(codePage);
  // iconv_open takes the target first and the source second, so the two calls are mirror images.
  cp.toUtf8 = iconv_open("UTF-8", name.c_str());
  cp.toOem = iconv_open(name.c_str(), "UTF-8");
  BuildCaseTables();
}

unsigned char OemUpper(unsigned char c) { return cp.upper[c]; }
unsigned char OemLower(unsigned char c) { return cp.lower[c]; }

std::string OemUpperText(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 from becoming negative indexes where char is
  // signed.
  for (char& c : out) c = static_cast<char>(cp.upper[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace internal
}  // namespace ql::dosfs
