// Fixtures of the full-text tests: an index-character table like a default ichar.lst, fake
// indexing services, and a temporary DOS drive for document files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fulltext/document_file.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/indexing_services.h"
#include "fulltext/token_reader.h"
#include "platform/dosfs/dosfs.h"

namespace ql::fulltext::testing {

// Letters to upper case, digits as they stand, e-acute to E and sharp s to "SS".
inline void LoadTestIndexChars() {
  IndexCharTable& t = FullText().indexChars;
  t.Clear();
  for (int c = 'a'; c <= 'z'; ++c) t.Set(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c - 32));
  for (int c = 'A'; c <= 'Z'; ++c) t.Set(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c));
  for (int c = '0'; c <= '9'; ++c) t.Set(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c));
  t.Set(0xE9, 'E');
  t.Set(0xC9, 'E');
  t.Set(0xDF, 'S', 'S');
}

class FakeServices : public IndexingServices {
 public:
  void ReportIndexingError(std::string_view text) override { errors.emplace_back(text); }
  void PumpIndexing() override {
    ++pumps;
    if (abortAfterPumps > 0 && pumps >= abortAfterPumps) aborted = true;
  }
  bool Aborted() const override { return aborted; }
  bool IsStopWord(std::string_view token) const override {
    return stopWords.count(std::string(token)) != 0;
  }
  int NumericRule() const override { return numericRule; }
  std::string DelocaliseSecurityWord(std::string_view token) const override {
    return token == "OEFFENTLICH" ? "PUBLIC" : std::string(token);
  }

  std::vector<std::string> errors;
  std::set<std::string> stopWords;
  int numericRule = 3;
  int pumps = 0;
  int abortAfterPumps = 0;
  bool aborted = false;
};

// Every token of a reader as "TEXT/section".
inline std::vector<std::string> AllTokens(TokenReader& reader, int section = 1) {
  std::vector<std::string> out;
  TokenBuffer token;
  token.section = section;
  for (int guard = 0; guard < 100000 && reader.ReadToken(token) >= 0; ++guard)
    if (!token.text.empty()) out.push_back(token.text + "/" + std::to_string(token.section));
  return out;
}

// A fresh host directory mapped as drive C: for one test.
class TempDrive {
 public:
  TempDrive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fulltext-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setenv("QL_DRIVES", ("C=" + root_.string()).c_str(), 1);
    dosfs::ReloadEnvironment();
    dosfs::SetCurrentDrive(3);
  }
  ~TempDrive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    unsetenv("QL_DRIVES");
    dosfs::ReloadEnvironment();
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  // Writes a file at the root and answers its DOS path.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return "C:\\" + name;
  }
  std::string Write(const std::string& name, const std::string& text) {
    return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::vector<std::uint8_t> Read(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace ql::fulltext::testing
