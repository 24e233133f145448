/*
 * Builds a utility's argument list by copying plain words and replacing each "^NAME" word with the
 * words of that file. One list and one pool count run through all the files, so the limits hold
 * for the whole command line. Breaking a limit ends the program, so callers get no error to
 * handle.
 */
#include "mailutil/arguments.h"

#include "mailutil/file_helpers.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

[[noreturn]] void CommandLineTooComplex(const char* message) {
  Stream::StandardError().Write(message);
  EndProgram(kExitCommandLine);
}

void StoreEntry(std::vector<std::string>& expanded, std::string word) {
  if (expanded.size() >= kMaxArgumentEntries)
    CommandLineTooComplex("ERROR:  Command line too complex.  Too many arguments.\n");
  expanded.push_back(std::move(word));
}

[[noreturn]] void ArgumentsTooLarge() {
  CommandLineTooComplex("ERROR: Command line too complex!  Arguments too large.\n");
}

}  // namespace

void ReadResponseFile(std::string_view fileName, std::vector<std::string>& expanded,
                      std::size_t& poolRoom) {
  std::unique_ptr<Stream> file = OpenFileOrReport(fileName, "r", "response", kReportFatal, nullptr);
  std::string word;
  // The negative value at the end of the file closes a pending word just as a blank does, so a
  // last word without a line end is not lost.
  for (int c = file->GetChar();; c = file->GetChar()) {
    if (c >= 0 && !IsBlankChar(static_cast<char>(c))) {
      if (word.size() == kMaxResponseWord) ArgumentsTooLarge();
      word.push_back(static_cast<char>(c));
      continue;
    }
    if (!word.empty()) {
      // The extra 1 is the word's terminator: a word of 5 characters uses 6 bytes of the pool.
      if (poolRoom < word.size() + 1) ArgumentsTooLarge();
      poolRoom -= word.size() + 1;
      StoreEntry(expanded, std::move(word));
      // A moved-from string has no defined content, so it is cleared before the next word is
      // collected.
      word.clear();
    }
    if (c < 0) break;
  }
  file->Close();
}

std::vector<std::string> ExpandArguments(std::span<const std::string> commandLine) {
  std::vector<std::string> expanded;
  std::size_t poolRoom = kResponsePoolSize;
  for (const std::string& word : commandLine) {
    if (!word.empty() && word[0] == '^') {
      ReadResponseFile(std::string_view(word).substr(1), expanded, poolRoom);
    } else {
      StoreEntry(expanded, word);
    }
  }
  return expanded;
}

}  // namespace ql::mailutil
