/*
 * Turns a mail address into a user code and checks that code against the USERS records of the open
 * dataset. MapMailSender calls SenderMap::Map, which loads the pattern file once and tries the
 * slots in order, falling back to the text before the "@". Patterns and addresses are both
 * upper-cased before they meet, so the matching itself is a plain comparison.
 */
#include "mailutil/sender_map.h"

#include <vector>

#include "core/data_dictionary.h"
#include "mailutil/counted_file.h"
#include "mailutil/dataset_records.h"
#include "mailutil/file_helpers.h"
#include "mailutil/library_text.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"

namespace ql::mailutil {
namespace {

constexpr std::string_view kUserMark = "%U%";
constexpr char kPieceEnd = '\0';
constexpr char kUserPiece = '\n';
constexpr int kSlotsPerPattern = 2;

}  // namespace

std::string LoadedPatternOf(std::string_view line) {
  std::string loaded;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.substr(i, kUserMark.size()) == kUserMark) {
      // Added as a list of characters because a string literal would end at its first zero byte.
      loaded += {kPieceEnd, kUserPiece, kPieceEnd};
      // One less than the mark's length, as the loop adds the last step.
      i += kUserMark.size() - 1;
    } else {
      loaded += line[i] == '*' ? kPieceEnd : line[i];
    }
  }
  return loaded;
}

std::optional<std::string> MatchMailUserPattern(std::string_view address, std::string_view pattern) {
  // The pieces up to the first empty one after the first.
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(pattern.find(kPieceEnd, at), pattern.size());
    const std::string_view piece = pattern.substr(at, end - at);
    if (!pieces.empty() && piece.empty()) break;
    pieces.push_back(piece);
    if (end >= pattern.size()) break;
    at = end + 1;
  }
  // The first piece is anchored to the start of the address; a leading "*" or "%U%" makes it
  // empty, which fits any address.
  if (address.substr(0, pieces[0].size()) != pieces[0]) return std::nullopt;
  std::size_t position = pieces[0].size();
  std::optional<std::size_t> codeStart;
  std::optional<std::size_t> codeEnd;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i] == std::string_view(&kUserPiece, 1)) {
      codeStart = position;
      continue;
    }
    const std::size_t found = address.find(pieces[i], position);
    if (found == std::string_view::npos) return std::nullopt;
    if (codeStart && !codeEnd) codeEnd = found;
    position = found + pieces[i].size();
  }
  if (!codeStart) return std::nullopt;
  const std::size_t end = codeEnd.value_or(address.size());
  // An empty code counts as no match, so Map goes on to the next slot.
  if (end <= *codeStart) return std::nullopt;
  return std::string(address.substr(*codeStart, end - *codeStart));
}

SenderMap::SenderMap(std::string programPath, Stream* log) : programPath_(std::move(programPath)), log_(log) {}

void SenderMap::LoadMailUserPatterns() {
  // Set before the file is opened, so a missing file is not looked for again on each address.
  loaded_ = true;
  slots_.fill({});
  const std::string path = GetPathDirectory(programPath_) + kMailUserFile;
  CountedFile file(path, "r", "", 0, nullptr);
  if (!file) return;
  std::string line;
  for (std::size_t slot = 0; slot < slots_.size() && ReadLine(*file, line, kMailUserPatternLength + 1) != LineRead::kEnd;) {
    const std::string upper = UpperText(line);
    if (upper.find(kUserMark) == std::string::npos) {
      LogMessage(log_, "Invalid line in the %s file.  Line: %s", path.c_str(), upper.c_str());
      // The slot stays empty and Map skips it. After one invalid line, valid ones go to slots 1,
      // 3, 5, 7 and 9.
      ++slot;
      continue;
    }
    slots_[slot] = LoadedPatternOf(upper);
    slot += kSlotsPerPattern;
  }
  file.Close();
}

std::string SenderMap::Map(std::string_view address) {
  const std::string upper = UpperText(address);
  if (!loaded_) LoadMailUserPatterns();
  for (const std::string& slot : slots_) {
    if (slot.empty()) continue;
    if (auto code = MatchMailUserPattern(upper, slot)) return *code;
  }
  // Without an "@" the whole upper-cased address is the code.
  return upper.substr(0, upper.find('@'));
}

int MapMailSender(SenderMap& map, std::string_view address, std::string& userCode, Stream* log) {
  userCode = ToStoredText(map.Map(address)).substr(0, kUserCodeLength);
  std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
  if (FindUser(userCode, user) == 0) return kResultOk;
  LogMessage(log, "The sender %s is not a user of this dataset (user code %s).", std::string(address).c_str(),
             ToDisplayText(userCode).c_str());
  return kResultFail;
}

}  // namespace ql::mailutil
