/*
 * Turns a setting number into a section and key and passes the read or write to the Windows
 * profile calls, keeping no copy of the value. The library loader works apart from the settings:
 * it fills the caller's handle slot, then looks up the procedure through that handle. A failure of
 * either step leaves its text as the last error and ends in FatalError.
 */
#include "core/settings_table.h"

#include <array>
#include <string>

#include "core/char_case.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/format_text.h"
#include "core/string_files.h"
#include "platform/winsys/profile.h"

namespace ql::core {

namespace {

constexpr const char* kSettingsFile = "RURORERA.INI";
constexpr int kNoSuchSetting = 20;
constexpr int kLoadFailureText = 514;
constexpr int kMissingProcedureText = 503;
// By the convention of 16-bit Windows, a LoadLibrary result below 32 is an error code and not a
// handle.
constexpr winsys::HINSTANCE kFirstValidHandle = 32;

struct Setting {
  const char* section;
  const char* key;
};

// The position in this array is the setting number, so the order is part of the interface: number
// 2 is "SpeedButtons", "Buttons". Moving a row would make callers read and write another key.
constexpr std::array<Setting, kSettingCount> kSettings = {{
    {"General", "WindowSize"},
    {"General", "3DDisplay"},
    {"SpeedButtons", "Buttons"},
    {"SpeedButtons", "ButtonStyle"},
    {"Colors", "DataForeground"},
    {"Colors", "DataBackground"},
    {"Colors", "PromptForeground"},
    {"Colors", "PromptBackground"},
    {"Colors", "StatusbarForeground"},
    {"Colors", "StatusbarBackground"},
    {"Fonts", "ProfileScreen"},
    {"Fonts", "AddInfoScreen"},
    {"General", "ConfirmLevel"},
    {"General", "3.0 Keys"},
    {"General", "ResizeWin"},
    {"General", "ResultsFields"},
    {"General", "PreloadPreviewer"},
    {"General", "VisitComment"},
    {"Administrator", "Expanded"},
    {"General", "UseNetDLL"},
}};

std::string Upper(std::string text) {
  for (char& c : text) c = UpperChar(c);
  return text;
}

// The library loaded in place of a "CV..." name: the common client library.
bool LoadsCommonLibraryFirst(const std::string& name) {
  std::string upper = Upper(name);
  // The extension runs from the first point: "CVX.DRV" is loaded as named, while "CVX.DLL" and a
  // bare "CVX" are redirected.
  std::size_t point = upper.find('.');
  bool driver = point != std::string::npos && upper.substr(point) == ".DRV";
  return upper.starts_with("CV") && upper != "CVIPXSPX.DLL" && !driver;
}

}  // namespace

int ReadSetting(int number, char* buffer, int size) {
  if (number < 0 || number > kNoSuchSetting || buffer == nullptr || size <= 0) return 0;
  // Number 20 must be answered before the table is indexed, because the last row is 19.
  if (number == kNoSuchSetting) {
    buffer[0] = '\0';
    return 0;
  }
  const Setting& s = kSettings[static_cast<std::size_t>(number)];
  return winsys::GetPrivateProfileString(s.section, s.key, "", buffer, size, kSettingsFile);
}

int WriteSetting(int number, const char* value) {
  // 20 has an empty section and key: writing it would add an empty section to the file.
  if (number < 0 || number >= kSettingCount || value == nullptr) return 0;
  const Setting& s = kSettings[static_cast<std::size_t>(number)];
  return winsys::WritePrivateProfileString(s.section, s.key, value, kSettingsFile);
}

winsys::FARPROC LoadLibraryProc(winsys::HINSTANCE* slot, const char* library,
                                const char* procedure) {
  if (library != nullptr) {
    std::string requested = library;
    std::string first = LoadsCommonLibraryFirst(requested) ? "CVCALLS.DLL" : requested;
    *slot = winsys::LoadLibrary(first);
    // Kept because a second attempt overwrites the slot; the error text names the first library
    // tried and its code.
    winsys::HINSTANCE firstResult = *slot;
    if (*slot < kFirstValidHandle && Upper(first) != Upper(requested)) {
      *slot = winsys::LoadLibrary(requested);
    }
    if (*slot < kFirstValidHandle) {
      SetLastErrorText(FormatText("%s %s: %u", StringText(kLoadFailureText).c_str(),
                                  first.c_str(), static_cast<unsigned>(firstResult)));
      *slot = 0;
      FatalError(kFatalWithText, LastErrorText());
    }
  }
  if (procedure == nullptr) return nullptr;
  // When no library was named, the slot must already hold a handle from an earlier call.
  winsys::FARPROC address = winsys::GetProcAddress(*slot, procedure);
  if (address == nullptr) {
    SetLastErrorText(
        FormatText("%s %s", StringText(kMissingProcedureText).c_str(), procedure));
    FatalError(kFatalWithText, LastErrorText());
  }
  return address;
}

}  // namespace ql::core
