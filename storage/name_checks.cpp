/*
 * Tests names and paths against 8.3 form, reserved characters and device names; nothing here
 * touches the disk. The three public checks stand alone and share only the small helpers.
 * CheckFileNamePart takes its limits from the OsType table and is the one that leaves a message in
 * LastErrorText. The other two just answer -1, so their callers must set the text. HasBadNameChars
 * also changes its argument, which callers have to allow for.
 */
#include "storage/name_checks.h"

#include <array>

#include "storage/os_types.h"
#include "storage/storage_services.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

constexpr int kBadFileNameMessage = 550;

constexpr std::array<std::string_view, 8> kDeviceNames{"aux", "con",  "clock$", "com",
                                                       "lpt", "lst",  "nul",    "prn"};

bool IsDeviceName(std::string_view text) {
  for (std::string_view device : kDeviceNames)
    if (EqualNoCase(text, device)) return true;
  return false;
}

int FailBadName() {
  Services().SetLastErrorText(Services().GetString(kBadFileNameMessage));
  return -1;
}

bool IsDotsOnly(std::string_view level) {
  return !level.empty() && level.find_first_not_of('.') == std::string_view::npos;
}

// Only one dot is allowed. "ABCDEFGH.TXT" passes: the dot is at 8 and 12 - 8 - 1 = 3 characters
// follow it.
bool IsEightDotThree(std::string_view level) {
  const std::size_t dot = level.find('.');
  if (dot == std::string_view::npos) return level.size() <= 8;
  if (level.find('.', dot + 1) != std::string_view::npos) return false;
  return dot <= 8 && level.size() - dot - 1 <= 3;
}

}  // namespace

int CheckFileNamePart(std::string& name, int osType) {
  const OsTypeEntry* type = OsType(osType);
  if (name.empty() || type == nullptr ||
      name.find_first_of("*? ") != std::string::npos)
    return FailBadName();
  if (name.size() > type->longestName) return kNameTooLong;

  int result = 0;
  if (osType == kDosOsType) {
    const std::size_t dot = name.find('.');
    const bool fits = dot == std::string::npos ? name.size() <= 8
                                               : dot <= 8 && name.size() - dot - 1 <= 3;
    if (!fits) return FailBadName();
    const std::string_view part(name.data(), dot == std::string::npos ? name.size() : dot);
    if (IsDeviceName(part))
      result = kNameIsDevice;
    else if (dot != std::string::npos && IsDeviceName(std::string_view(name).substr(dot + 1)))
      result = kExtensionIsDevice;
  }
  if (!type->caseSensitive) UpperInPlace(name);
  return result;
}

int HasBadNameChars(std::string& directory) {
  std::size_t start = 0;
  if (directory.size() >= 2 && directory[0] == '\\' && directory[1] == '\\') start = 1;
  if (directory.empty() || directory.back() != '\\') directory.push_back('\\');

  // The view is taken only after push_back, which may move the string's buffer. The extra leading
  // separator is skipped by offset, so the caller's text keeps both.
  std::string_view path = std::string_view(directory).substr(start);
  const std::size_t colon = path.find(':');
  if (colon != std::string_view::npos) path.remove_prefix(colon + 1);
  // Wild cards name no directory: "a*b" would be made literally on the host.
  if (path.find_first_of(";,=+/\"[]| \t*?") != std::string_view::npos) return -1;

  // Cuts off one level per turn. The text before a leading backslash is an empty level and passes,
  // so "\DOCS\" is checked as "" and "DOCS".
  while (!path.empty()) {
    const std::size_t end = path.find('\\');
    const std::string_view level = path.substr(0, end);
    if (!level.empty() && !IsDotsOnly(level) && !IsEightDotThree(level)) return -1;
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return 0;
}

int CheckFileName(std::string_view path, int osType, bool directoryFlag,
                  std::string_view defaultExtension) {
  if (directoryFlag || osType != kDosOsType) return 0;
  const std::size_t slash = path.find_last_of('\\');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The last dot decides here: "A.B.TXT" has 3 characters after it and passes.
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) {
    if (name.size() > 8) return -1;
  } else if (name.size() - dot - 1 > 3) {
    return -1;
  }
  if (defaultExtension.size() > 3) return -1;
  return 0;
}

}  // namespace ql::storage
