/*
 * Reads and writes settings in .ini files, keeping nothing in memory between calls. Each call
 * turns the file name into a host path, reads the whole file into lines and searches them for a
 * section and then a key. Each line keeps its raw text beside the parsed parts: lookups use the
 * parts, and writing puts the raw text back, so untouched lines survive unchanged. A change edits
 * the list of lines and replaces the file through a temporary one. Two programs writing at the
 * same time are not kept apart, so the later write wins.
 */
#include "platform/winsys/profile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/host_paths.h"

namespace ql::winsys {
namespace {

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// One line of the file, as it stood (without its LF; a CR stays in raw).
struct IniLine {
  // WriteIni writes this field alone; a change to name or value does not reach the file.
  std::string raw;
  bool isSection = false;
  bool isKey = false;
  std::string name;   // section or key name
  std::string value;  // key lines only, unquoted
};

// Sorts a line into section, key or neither. The raw line ` Name = "x" ` becomes a key Name with
// value x, while raw keeps the blanks and quotes.
IniLine ParseLine(const std::string& raw) {
  IniLine l;
  l.raw = raw;
  std::string t = Trim(raw);
  if (!t.empty() && t[0] == '[') {
    std::size_t close = t.find(']');
    l.isSection = true;
    // A header without its closing bracket takes the rest of the line as its name.
    l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return l;
  }
  if (t.empty() || t[0] == ';') return l;
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return l;
  l.isKey = true;
  // The first '=' divides the line, so "a=b=c" is key a with value "b=c".
  l.name = Trim(t.substr(0, eq));
  l.value = Trim(t.substr(eq + 1));
  // Quotes come off after trimming, so blanks inside them survive. The length test keeps a lone
  // quote from being taken as both ends of a pair.
  if (l.value.size() >= 2 && (l.value.front() == '"' || l.value.front() == '\'') &&
      l.value.back() == l.value.front())
    l.value = l.value.substr(1, l.value.size() - 2);
  return l;
}

struct IniFile {
  std::vector<IniLine> lines;
  // Records whether the last line had its LF, so that writing the file back does not add one.
  bool endsWithNewline = true;
};

// A file that cannot be opened gives no lines, the same as an empty one. Text "a\nb" gives two
// lines with endsWithNewline false; "a\n" gives one line with it true.
IniFile ReadIni(const std::string& path) {
  IniFile f;
  std::ifstream in(path, std::ios::binary);
  if (!in) return f;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t nl = s.find('\n', i);
    if (nl == std::string::npos) {
      f.lines.push_back(ParseLine(s.substr(i)));
      f.endsWithNewline = false;
      break;
    }
    f.lines.push_back(ParseLine(s.substr(i, nl - i)));
    i = nl + 1;
  }
  return f;
}

// Index of the section's header line, or -1.
int FindSection(const IniFile& f, const std::string& section) {
  // If a section name occurs twice, the first one wins and keys under the second are not found.
  for (std::size_t i = 0; i < f.lines.size(); ++i)
    if (f.lines[i].isSection && EqualsNoCase(f.lines[i].name, section)) return static_cast<int>(i);
  return -1;
}

// One past the section's last line (the next header or the end).
int SectionEnd(const IniFile& f, int header) {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < f.lines.size() && !f.lines[i].isSection) ++i;
  return static_cast<int>(i);
}

// Needs a valid header index, so callers check for -1 first. The first of several equal keys wins.
int FindKey(const IniFile& f, int header, const std::string& key) {
  int end = SectionEnd(f, header);
  for (int i = header + 1; i < end; ++i)
    if (f.lines[static_cast<std::size_t>(i)].isKey &&
        EqualsNoCase(f.lines[static_cast<std::size_t>(i)].name, key))
      return i;
  return -1;
}

// Writes a temporary file beside the target and renames it over the old one, so a failed write
// leaves the old file whole. Being in the same directory keeps the rename within one file system.
bool WriteIni(const std::string& path, const IniFile& f) {
  const std::string temp = path + ".~wr";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return false;
  bool ok = true;
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    const std::string& raw = f.lines[i].raw;
    // After the first failure the remaining writes are skipped, but the loop still leads to the
    // fclose below.
    ok = ok && std::fwrite(raw.data(), 1, raw.size(), out) == raw.size();
    if (i + 1 < f.lines.size() || f.endsWithNewline) ok = ok && std::fputc('\n', out) != EOF;
  }
  // fclose comes first in the expression so that it runs even after a failure. It also flushes the
  // buffer, so a full disk may show up only here.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

int CopyOut(const std::string& value, char* out, int size) {
  if (!out || size <= 0) return 0;
  std::size_t n = value.size();
  // One place is kept for the terminator: "abcdef" with size 5 gives "abcd" and answers 4.
  if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

std::string ProfileFilePath(const std::string& file) {
  // A name with a drive is a DOS path of the program's; the file namespace maps it.
  if (file.size() >= 2 && file[1] == ':') {
    // A drive name that cannot be mapped falls through to the rule for other names.
    if (std::optional<std::string> host = dosfs::HostPath(file)) return *host;
  }
  std::string path = ResolveInDirectory(WindowsDirectory(), file);
  // A file that does not exist yet is created under its lower-case name, as DOS names are.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe) {
    std::fclose(probe);
    return path;
  }
  // Only the part after the last slash is lowered, since the directories before it may exist in
  // mixed case.
  std::size_t slash = path.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + AnsiLower(path.substr(start));
}

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* out, int size, const std::string& file) {
  if (!out || size <= 0) return 0;
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  if (!section) return CopyOut(def, out, size);
  IniFile f = ReadIni(ProfileFilePath(file));
  int header = FindSection(f, section);
  if (!key) {
    // Every key name, each terminated, and a final terminator.
    std::string list;
    if (header >= 0) {
      int end = SectionEnd(f, header);
      for (int i = header + 1; i < end; ++i)
        if (f.lines[static_cast<std::size_t>(i)].isKey) {
          list += f.lines[static_cast<std::size_t>(i)].name;
          list += '\0';
        }
    }
    // The list needs two terminators even when empty, so a buffer of one byte gets a single one
    // and the answer 0.
    if (size < 2) {
      out[0] = '\0';
      return 0;
    }
    // Keys A and BC make a list of 5 characters, which with the final terminator needs size 6.
    // With size 5, three characters are copied, two terminators follow and the answer is 3.
    if (list.size() + 1 > static_cast<std::size_t>(size)) {
      std::memcpy(out, list.data(), static_cast<std::size_t>(size - 2));
      out[size - 2] = '\0';
      out[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<int>(list.size());
  }
  if (header >= 0) {
    int line = FindKey(f, header, key);
    if (line >= 0) return CopyOut(f.lines[static_cast<std::size_t>(line)].value, out, size);
  }
  return CopyOut(def, out, size);
}

// Returns the value at full length, with no buffer to cut it. A missing key gives the default
// without its trailing blanks.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file) {
  IniFile f = ReadIni(ProfileFilePath(file));
  int header = FindSection(f, section);
  if (header >= 0) {
    int line = FindKey(f, header, key);
    if (line >= 0) return f.lines[static_cast<std::size_t>(line)].value;
  }
  std::string def = defaultValue;
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return def;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file) {
  IniFile f = ReadIni(ProfileFilePath(file));
  int header = FindSection(f, section);
  if (header < 0) return defaultValue;
  int line = FindKey(f, header, key);
  if (line < 0) return defaultValue;
  const std::string& v = f.lines[static_cast<std::size_t>(line)].value;
  // Reads a minus sign and then digits up to the first other character: "-5" gives -5, "12ab"
  // gives 12 and "abc" gives 0. A leading plus sign also gives 0.
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && v[i] == '-') {
    negative = true;
    ++i;
  }
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // Capping at each digit also keeps n itself from overflowing on a very long number.
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;  // a huge value saturates instead of wrapping
  }
  return static_cast<int>(negative ? -n : n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file) {
  if (!section) return 0;
  // The path is worked out once, so the file read and the file replaced are the same.
  const std::string path = ProfileFilePath(file);
  IniFile f = ReadIni(path);
  // New lines follow the file's own line ends; CR LF for a new file.
  bool crlf = f.lines.empty() || (!f.lines[0].raw.empty() && f.lines[0].raw.back() == '\r');
  // Only the CR goes into the raw text, because WriteIni adds the LF.
  const std::string eol = crlf ? "\r" : "";
  int header = FindSection(f, section);
  if (!key) {
    if (header < 0) return 1;
    int end = SectionEnd(f, header);
    // Takes out the header and everything up to the next one, including comments and blank lines.
    f.lines.erase(f.lines.begin() + header, f.lines.begin() + end);
    return WriteIni(path, f) ? 1 : 0;
  }
  int line = header >= 0 ? FindKey(f, header, key) : -1;
  if (!value) {
    // Deleting a key that is not there counts as success and leaves the file unwritten.
    if (line < 0) return 1;
    f.lines.erase(f.lines.begin() + line);
    return WriteIni(path, f) ? 1 : 0;
  }
  // Parsing the finished text fills raw and the parts together. The value goes to the file as
  // given, so quotes in it are written but come off when it is read.
  IniLine entry = ParseLine(std::string(key) + "=" + value + eol);
  if (line >= 0) {
    // The whole line is replaced, so blanks around the old '=' are lost.
    f.lines[static_cast<std::size_t>(line)] = entry;
  } else if (header >= 0) {
    // Steps back over blank lines so that the new key joins the others and the gap before the next
    // section stays. With the header at 0, a key at 1, a blank at 2 and the next header at 3, the
    // key goes in at 2.
    int at = SectionEnd(f, header);
    while (at > header + 1 && Trim(f.lines[static_cast<std::size_t>(at - 1)].raw).empty()) --at;
    f.lines.insert(f.lines.begin() + at, entry);
  } else {
    if (!f.lines.empty() && !f.endsWithNewline) f.endsWithNewline = true;
    // The header must go in before the entry, since a key belongs to the section above it.
    f.lines.push_back(ParseLine("[" + std::string(section) + "]" + eol));
    f.lines.push_back(entry);
    f.endsWithNewline = true;
  }
  return WriteIni(path, f) ? 1 : 0;
}

// The bare name has no directory, so ProfileFilePath looks for it in the Windows directory.
int GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                     int size) {
  return GetPrivateProfileString(section, key, defaultValue, out, size, "win.ini");
}

int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, "win.ini");
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, "win.ini");
}

}  // namespace ql::winsys
