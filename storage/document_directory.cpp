/*
 * Tests whether a document's directory exists and creates it when the user's right, the mode
 * letter and, where needed, an answer to a question permit. EnsureDocumentDirectory starts with
 * TestDocumentDirectory, which also brings the path's trailing separator into shape, and goes on
 * to create only after the answer -1. Remote directories go through document events 8 and 9, local
 * ones through the DOS file functions with the path converted to the OEM code page.
 */
#include "storage/document_directory.h"

#include <vector>

#include "core/code_pages.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "platform/dosfs/dosfs.h"
#include "storage/context_items.h"
#include "storage/name_checks.h"
#include "storage/os_types.h"
#include "storage/storage_services.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

constexpr int kEnvironmentField = 39;
constexpr int kBadPathMessage = 667;
constexpr int kCreateWithoutAskingString = 3669, kAskFirstString = 3671;
constexpr int kRightToCreateDirectories = 88;
constexpr std::size_t kLongestForSeparator = 66, kLongestQuestionLine = 70;

// Falls back to the backslash when there is no document, its profile is not found or its system
// type names no separator.
char SeparatorOf(std::uint32_t document) {
  if (document == 0) return '\\';
  std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
  if (!Services().FindDocumentProfile(document, profile)) return '\\';
  const char separator =
      OsType(OsTypeOfEnvironment(core::GetFieldText(profile, kEnvironmentField)))->separator;
  return separator != '\0' ? separator : '\\';
}

// Right n is bit n % 8 of byte n / 8, so right 88 is bit 0 of byte 11.
bool HasRight(int right) {
  std::uint8_t rights[ctx::kUserRightsSize] = {};
  Services().GetContextItem(ctx::kUserRights, rights);
  return (rights[right / 8] >> (right % 8)) & 1;
}

// Commands 7, 141 and 143 put their own question; any other command is allowed without one.
bool MayCreate(std::string_view directory, int command, std::span<const std::uint8_t> profile) {
  switch (command) {
    case 7:
      if (Services().CheckDocumentSecurity(profile) == 1) {
        const std::string line(directory.substr(0, kLongestQuestionLine));
        return Services().AskYesNo(Services().GetString(1533) + "\n" + line);
      }
      return Services().NeedConfirm(1533);
    case 141:
      return Services().NeedConfirm(1534);
    case 143:
      return Services().NeedConfirm(1535);
    default:
      return true;
  }
}

bool IsDirectory(const std::string& dosPath) {
  const auto attributes = dosfs::GetFileAttributes(dosPath);
  return attributes && (*attributes & dosfs::kAttrDirectory);
}

}  // namespace

int TestDocumentDirectory(std::string& directory, bool remote, std::uint32_t document,
                          std::uint16_t version) {
  const char separator = SeparatorOf(document);
  if (!directory.empty() && directory.back() == separator) directory.pop_back();
  // "C:\" was cut to "C:" above, gets its separator back and answers 0. A path ending in a dot
  // gets one too but is still tested: "." goes on as ".\".
  if (directory.empty() || directory.back() == ':' || directory.back() == '.') {
    const bool dotted = !directory.empty() && directory.back() == '.';
    directory.push_back(separator);
    if (!dotted) return 0;  // a drive root counts as present
  }

  int answer;
  if (remote) {
    answer = Services().RunDirectoryEvent(8, document, version, directory);
  } else {
    std::string checked = directory;
    if (HasBadNameChars(checked) != 0) {
      answer = 1;
    } else {
      std::string dosPath = core::AnsiToOem(directory);
      // The attributes are looked up without a trailing separator, so ".\" becomes "."; after a
      // colon it stays, since "C:" alone would mean the drive's current directory.
      if (dosPath.size() > 1 && (dosPath.back() == '\\' || dosPath.back() == '/') &&
          dosPath[dosPath.size() - 2] != ':')
        dosPath.pop_back();
      const auto attributes = dosfs::GetFileAttributes(dosPath);
      answer = !attributes ? -1 : (*attributes & dosfs::kAttrDirectory) ? 0 : 1;
    }
  }
  // A path of 66 characters grows to 67; a longer one stays without the separator.
  if (!directory.empty() && directory.size() <= kLongestForSeparator &&
      directory.back() != separator)
    directory.push_back(separator);
  return answer;
}

int EnsureDocumentDirectory(std::string& directory, char modeLetter, int command, bool remote,
                            std::uint32_t document, std::uint16_t version,
                            std::span<const std::uint8_t> profile) {
  const int tested = TestDocumentDirectory(directory, remote, document, version);
  if (tested == 0) return 0;
  // The path exists but is unusable, or the remote test gave another answer, so creating it would
  // not help.
  if (tested != -1) {
    if (!remote) Services().SetLastErrorText(Services().GetString(kBadPathMessage));
    return -1;
  }
  if (!HasRight(kRightToCreateDirectories)) return -1;

  const char mode = UpperByte(modeLetter);
  // A missing string gives '\0' here. The checks on mode below keep an empty mode letter from
  // matching it, so an empty letter never creates anything.
  const char askFirst = UpperByte(Services().GetString(kAskFirstString).c_str()[0]);
  const char withoutAsking = UpperByte(Services().GetString(kCreateWithoutAskingString).c_str()[0]);
  if (mode == askFirst && mode != '\0') {
    if (!MayCreate(directory, command, profile)) return -1;
  } else if (mode != withoutAsking || mode == '\0') {
    return -1;
  }

  if (remote) return Services().RunDirectoryEvent(9, document, version, directory) == 0 ? 0 : -1;
  return MakeLocalDirectory(directory);
}

int MakeLocalDirectory(std::string_view directory) {
  std::string path = core::AnsiToOem(directory);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty()) return -1;
  // One call is enough when just the last level is missing.
  if (dosfs::MakeDirectory(path)) return 0;

  // Every level from the top, after a drive and a leading backslash.
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') at = 2;
  if (at < path.size() && path[at] == '\\') ++at;
  // For "C:\A\B" the walk starts at index 3 and handles "C:\A", then "C:\A\B". Levels that exist
  // are passed over; after a failure the levels already made stay.
  while (at < path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string::npos) end = path.size();
    const std::string level = path.substr(0, end);
    if (!IsDirectory(level) && !dosfs::MakeDirectory(level)) return -1;
    at = end + 1;
  }
  return 0;
}

}  // namespace ql::storage
