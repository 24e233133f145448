// mkctx: compiles a string source into a string file (core/string_file_format.h).
//
//   mkctx SOURCE OUTPUT            the main file: ids 1..4000
//   mkctx --program SOURCE OUTPUT  a program's own file: ids 4001..8000, stored as id - 4000
//   mkctx --numbered OUTPUT        a test file in which every string n (1..4000) reads "S<n>"
//
// Source: one string per line, "id<TAB>text", ids ascending; empty lines and lines starting
// with '#' are skipped. In the text "\n" stands for a line feed, "\t" for a tab and "\\" for a
// backslash. Sources are UTF-8; texts are stored in Windows-1252, so they may use only the
// characters of that code page.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "core/string_file_format.h"
#include "tools/toolsupport/host_text.h"
#include "tools/toolsupport/tool_messages.h"

namespace {

using ql::core::kHighestStringId;

// UTF-8 to Windows-1252 with the escapes resolved; nullopt and a reason on a bad text.
std::optional<std::string> StoredText(const std::string& source, std::string* why) {
  std::string resolved;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '\\' || i + 1 == source.size()) {
      resolved += source[i];
      continue;
    }
    const char e = source[++i];
    if (e == 'n') resolved += '\n';
    else if (e == 't') resolved += '\t';
    else if (e == '\\') resolved += '\\';
    else {
      *why = std::string("unknown escape \\") + e;
      return std::nullopt;
    }
  }
  return ql::tools::Utf8ToAnsi(resolved, why);
}

bool ReadSource(const std::string& path, bool program, std::map<int, std::string>* texts) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "mkctx: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  int lineNumber = 0;
  int last = program ? kHighestStringId : 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      std::cerr << path << ":" << lineNumber << ": " << why << "\n";
      return false;
    };
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return fail("expected id<TAB>text");
    int id = 0;
    for (std::size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9' || id > 100000) return fail("bad id");
      id = id * 10 + (line[i] - '0');
    }
    int low = program ? kHighestStringId + 1 : 1;
    int high = program ? 2 * kHighestStringId : kHighestStringId;
    if (id < low || id > high) {
      return fail("id " + std::to_string(id) + " outside " + std::to_string(low) + ".." +
                  std::to_string(high));
    }
    if (id <= last) return fail("id " + std::to_string(id) + " not above the one before");
    last = id;
    std::string why;
    std::optional<std::string> text = StoredText(line.substr(tab + 1), &why);
    if (!text) return fail(why);
    if (text->size() + 1 > ql::core::kLongestStringLength) return fail("text too long");
    (*texts)[program ? id - kHighestStringId : id] = *text;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "mkctx: cannot write " << path << "\n";
    return false;
  }
  return true;
}

int Usage(bool asked = false) {
  return ql::tools::PrintUsage(
      "usage: mkctx [--program] SOURCE OUTPUT | mkctx --numbered OUTPUT\n"
      "  compiles a string source (UTF-8, id<TAB>text lines) into a string file\n",
      asked);
}

}  // namespace

int main(int argc, char** argv) {
  if (ql::tools::AsksForHelp(argc, argv)) return Usage(true);
  std::map<int, std::string> texts;
  std::string first = argc > 1 ? argv[1] : "";
  if (first == "--numbered") {
    if (argc != 3) return Usage();
    for (int id = 1; id <= kHighestStringId; ++id) texts[id] = "S" + std::to_string(id);
    return WriteFile(argv[2], ql::core::BuildStringFile(texts, false)) ? 0 : 1;
  }
  bool program = first == "--program";
  int at = program ? 2 : 1;
  if (argc != at + 2) return Usage();
  if (!ReadSource(argv[at], program, &texts)) return 1;
  return WriteFile(argv[at + 1], ql::core::BuildStringFile(texts, program)) ? 0 : 1;
}
