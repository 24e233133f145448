/*
 * Splits a message stream into header and body lines and hands each one to a callback, which can
 * stop the reading with a non-zero result. The attachment walk runs on the same reader: it joins
 * the text of cut lines, splits it at commas and pairs each name with a path in the mailbox's
 * parcel folder. Each pass rewinds the stream first, so a message can be read again after an
 * earlier pass.
 */
#include "mailutil/mail_message.h"

#include "mailutil/file_helpers.h"
#include "mailutil/library_text.h"
#include "mailutil/mailbox.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr std::string_view kAttachmentKey = "ATTACHMENT";

// "12Subject " gives "SUBJECT"; a text of digits alone gives an empty key.
std::string KeyOf(std::string_view part) {
  const std::size_t first = part.find_first_not_of("0123456789");
  part = first == std::string_view::npos ? std::string_view() : part.substr(first);
  while (!part.empty() && IsBlankChar(part.back())) part.remove_suffix(1);
  return UpperText(part.substr(0, kMailKeyLength));
}

}  // namespace

std::string IncomingParcelFolderOf(std::string_view messagePath) {
  // The folder the message's folder lies in.
  std::string folder = GetPathDirectory(messagePath);
  if (!folder.empty()) folder.pop_back();
  return GetPathDirectory(folder) + kIncomingParcelFolder;
}

int ReadMailMessage(Stream& message, const MailLineStep& step) {
  message.Rewind();
  bool inHeader = true;
  bool previousCut = false;
  // Kept across the loop for continuation lines. The views in a delivered line point into this
  // string and `line`, so a step must copy what it wants to keep.
  std::string key;
  std::string line;
  for (LineRead read; (read = ReadLine(message, line, kMailLineSize)) != LineRead::kEnd;) {
    MailLine delivered;
    delivered.cut = read == LineRead::kCut;
    if (!inHeader) {
      delivered.value = line;
    } else if (previousCut) {
      // Tested before the empty line and the leading blank, so a remainder that is empty or starts
      // with blanks neither ends the header nor loses those blanks.
      delivered = {true, key, line, delivered.cut};
    } else if (line.empty()) {
      inHeader = false;
      continue;
    } else if (IsBlankChar(line[0])) {
      delivered = {true, key, SkipBlanks(line), delivered.cut};
    } else {
      const std::size_t colon = line.find(':');
      key = KeyOf(std::string_view(line).substr(0, colon));
      const std::string_view value =
          colon == std::string::npos ? std::string_view() : SkipBlanks(std::string_view(line).substr(colon + 1));
      delivered = {true, key, value, delivered.cut};
    }
    previousCut = delivered.cut;
    if (const int result = step(delivered); result != 0) return result;
  }
  return kResultOk;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  // The file-access commands that take the name split their words at blanks.
  return name.substr(0, name.find_last_not_of(' ')).find(' ') == std::string_view::npos;
}

int ForEachAttachment(Stream& message, std::string_view messagePath, const AttachmentStep& step) {
  const std::string folder = IncomingParcelFolderOf(messagePath) + "\\";
  bool seen = false;
  bool finished = false;
  std::string list;  // one ATTACHMENT line, joined again when it was longer than a read
  const int result = ReadMailMessage(message, [&](const MailLine& line) -> int {
    if (!line.header || line.key != kAttachmentKey) {
      if (!seen) return 0;
      // The group is over and the rest need not be read; the flag tells this stop from a non-zero
      // result of the caller's step.
      finished = true;
      return 1;
    }
    seen = true;
    list += line.value;
    if (line.cut) return 0;
    std::string_view rest = list;
    while (!rest.empty()) {
      // Without a comma the item runs to the end: "A.TXT,,B.TXT" gives A.TXT, an empty item that
      // is skipped, and B.TXT.
      const std::size_t comma = std::min(rest.find(','), rest.size());
      const std::string_view item = SkipBlanks(rest.substr(0, comma));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
      if (item.empty()) continue;
      AttachmentFile file{std::string(item), IsPlainFileName(item) ? folder + std::string(item) : std::string()};
      if (const int stepResult = step(file); stepResult != 0) return stepResult;
    }
    list.clear();
    return 0;
  });
  if (finished) return kResultOk;
  if (result != 0) return result;
  return seen ? kResultOk : kResultNothingFound;
}

}  // namespace ql::mailutil
