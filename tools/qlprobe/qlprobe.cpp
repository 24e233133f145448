// qlprobe: a test driver of the executing side. It opens the local transport on a dataset
// directory and, for each line of standard input (one whole request block in hex, blanks
// allowed between bytes), dispatches the block as the executing side receives it and writes
// the answer block in lower-case hex, as many bytes as its length field says. Each answer is
// flushed before the next line is read. A line that is not hex, or shorter than the header,
// is answered with an empty line and a note on standard error.
//
//   qlprobe [--flavour=win|dos] [--program-id=N] [--connect=ID] DIR
//
// With --connect the dataset is opened through open_connection on "DIR:ID" (collation,
// session count and journal switch set up as a program sets them up) and closed at the end.
// The block is given the room of the standard request block (2072 bytes) when the line is
// shorter, as the client calls allocate it. DIR is UTF-8 on the command line; the string
// files beside the program give the engine's messages. Exit code 0, 1 when the dataset
// cannot be opened, 2 on bad usage, 144 when the engine met a damaged file.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/fil_transport.h"
#include "core/flavour.h"
#include "core/program_id.h"
#include "core/request_block.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "fulltext/fulltext_services.h"
#include "tools/toolsupport/host_text.h"
#include "tools/toolsupport/tool_messages.h"

namespace {

using ql::core::kRequestBlockSize;
using ql::core::kRequestHeaderSize;

int Usage(bool asked = false) {
  return ql::tools::PrintUsage(
      "usage: qlprobe [--flavour=win|dos] [--program-id=N] [--connect=ID] DIR\n"
      "  one request block in hex per input line; one answer block in hex per output line\n",
      asked);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexLine(std::string_view line, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int high = -1;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (high >= 0) return false;  // blanks only between bytes
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

std::string ToHex(const std::uint8_t* data, std::size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  ql::tools::SetToolName("qlprobe");
  if (ql::tools::AsksForHelp(argc, argv)) return Usage(true);
  std::string dir, connectId;
  bool connect = false;
  ql::core::BuildKind flavour = ql::core::BuildKind::Windows;
  int programId = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--flavour=win") {
      flavour = ql::core::BuildKind::Windows;
    } else if (arg == "--flavour=dos") {
      flavour = ql::core::BuildKind::Dos;
    } else if (arg.starts_with("--program-id=")) {
      programId = std::atoi(std::string(arg.substr(13)).c_str());
    } else if (arg.starts_with("--connect=")) {
      connect = true;
      connectId = std::string(arg.substr(10));
    } else if (arg.starts_with("--") || !dir.empty()) {
      return Usage();
    } else {
      dir = std::string(arg);
    }
  }
  if (dir.empty()) return Usage();

  ql::core::SetFlavour(flavour);
  std::string why;
  const std::optional<std::string> programDir = ql::tools::Utf8ToProgramText(dir, &why);
  if (!programDir) return ql::tools::PrintFailure(dir + ": " + why);
  dir = *programDir;
  ql::tools::OpenStringFilesBesideTool();
  // The executing side serves the full-text opcodes and indexes profiles of its table
  // operations.
  ql::fulltext::RegisterFullTextServices();
  ql::core::SetProgramId(programId);
  std::vector<std::uint8_t> image(ql::core::ContextSize(), 0);
  ql::core::CreateContext(image);
  ql::core::RequestState& state = ql::core::CurrentRequestState();

  return ql::core::RunWithRecoveryPoint([&]() -> int {
    if (connect) {
      const std::string target = dir + ":" + connectId;
      const std::size_t limit = ql::core::ContextItemSize(ql::core::kCtxConnectString) - 1;
      if (target.size() > limit)
        return ql::tools::PrintFailure("the connection string " + target + " is longer than " +
                                       std::to_string(limit) + " characters");
      ql::core::SetContextText(ql::core::kCtxConnectString, target);
      if (ql::core::open_connection() != 0)
        return ql::tools::PrintFailure("cannot open " + target);
    } else {
      if (ql::core::OpenFilTransport(dir, "") != 0)
        return ql::tools::PrintFailure(dir + ": " + ql::core::LastErrorText());
      state.transportType = ql::core::kTransportFil;
      state.cursor.EnsureSavedKeyBlock();
    }

    std::string line;
    std::vector<std::uint8_t> block;
    while (std::getline(std::cin, line)) {
      if (!ParseHexLine(line, block) || block.size() < kRequestHeaderSize) {
        std::fprintf(stderr, "qlprobe: not a request block: %s\n", line.c_str());
        std::cout << '\n' << std::flush;
        continue;
      }
      if (block.size() < kRequestBlockSize) block.resize(kRequestBlockSize, 0);
      ql::core::SendFilRequest(block);
      std::size_t length = ql::core::BlockLength(block);
      if (length > block.size()) length = block.size();
      std::cout << ToHex(block.data(), length) << '\n' << std::flush;
    }

    if (connect) {
      ql::core::close_connection();
    } else {
      ql::core::CloseFilTransport();
      state.transportType = ql::core::kTransportNone;
    }
    return 0;
  });
}
