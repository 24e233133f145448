// Runs a tool as a child process with pipes on its standard input and output (no shell),
// reading its answers line by line with a time limit, so a hung child fails the test.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/testsupport/child_process.h"

namespace ql::tools::testing {

class ChildProcess {
 public:
  static constexpr int kLineMs = 20000;
  static constexpr int kEndMs = 60000;

  explicit ChildProcess(std::vector<std::string> args)
      : child_(testsupport::ChildOptions{.args = std::move(args)}) {}

  bool Started() const { return child_.Started(); }
  void Send(const std::string& line) { child_.Send(line); }
  void CloseInput() { child_.CloseInput(); }
  // The next line of output without its line end; false at the end or after kLineMs.
  bool ReadLine(std::string& line) { return child_.ReadLine(line, kLineMs); }
  // The exit code, or -1 when it did not start; 255 when it did not end normally (a signal,
  // or killed after kEndMs).
  int Wait() {
    const int code = child_.Wait(kEndMs);
    return code < 0 && Started() ? 255 : code;
  }

 private:
  testsupport::ChildProcess child_;
};

// Runs a tool to its end; its exit code and standard output.
inline int RunTool(std::vector<std::string> args, std::string* output = nullptr) {
  ChildProcess child(std::move(args));
  if (!child.Started()) return -1;
  child.CloseInput();
  std::string line, all;
  while (child.ReadLine(line)) all += line + "\n";
  if (output) *output = all;
  return child.Wait();
}

// Runs a tool to its end with its standard output and standard error captured.
inline testsupport::ChildResult RunToolCapturing(std::vector<std::string> args) {
  testsupport::ChildOptions options{.args = std::move(args)};
  options.error = testsupport::Stream::kPipe;
  return testsupport::RunChild(std::move(options), ChildProcess::kEndMs);
}

// A new dataset "ds" with the database id ABC, made by `bin`/qldataset in a fresh folder of
// the temporary directory with a short name (the dataset directory must fit its 68-byte
// session item); empty when that failed. The caller removes the dataset's parent folder.
inline std::filesystem::path CreateProbeDataset(const std::string& bin) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qlp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path dir = std::filesystem::path(pattern) / "ds";
  if (RunTool({bin + "/qldataset", "create", dir.string(), "--id", "ABC"}) != 0) return {};
  return dir;
}

// The lines qlprobe reads and writes: one block in lower-case hex.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t c : bytes) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

inline std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace ql::tools::testing
