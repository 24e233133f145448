/*
 * Hands a document to an application that is already running instead of starting a second one.
 * SendAppKeystrokes finds the task, picks its main window, brings it forward and sends the
 * keystrokes that AppTableKeystrokes reads from the ini file. The document is selected through
 * STORESELECT before the keystrokes go out.
 */
#include "winclient/app_keystrokes.h"

#include <cstring>
#include <vector>

#include "core/char_case.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "platform/winsys/profile.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "storage/integration_runner.h"
#include "winclient/client_state.h"

namespace ql::winclient {
namespace {

constexpr int kProfileNumber = 1;
constexpr int kAppCode = 87;
constexpr int kAppCommand = 89;
constexpr int kSectionSize = 4096;
constexpr char kDefaultKeys[] = "%FO";

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string Upper(std::string text) {
  for (char& c : text) c = core::UpperChar(c);
  return text;
}

}  // namespace

std::string AppTableKeystrokes(std::string_view applicationCode) {
  std::vector<char> keys(kSectionSize, '\0');
  // A null key name asks for the names of all keys, each ended by a zero, with an empty name
  // closing the list. The default "x" comes back when the section yields none, and the loop stops
  // there.
  winsys::GetPrivateProfileString("APPTABLE", nullptr, "x", keys.data(), kSectionSize, "rurorera.ini");
  const std::string code = Upper(Trimmed(applicationCode));
  for (const char* key = keys.data(); *key != '\0' && key < keys.data() + kSectionSize; key += std::strlen(key) + 1) {
    if (std::string_view(key) == "x") break;
    const std::string value = winsys::GetPrivateProfileString("APPTABLE", key, "", "rurorera.ini");
    const auto comma = value.find(',');
    if (comma == std::string::npos) continue;
    if (Upper(Trimmed(std::string_view(value).substr(0, comma))) != code) continue;
    const std::string rest = value.substr(comma + 1);
    // The keystrokes end at the next comma: "ab, %FO ,c" gives "%FO" for code AB. The first
    // matching entry wins.
    return Trimmed(rest.substr(0, rest.find(',')));
  }
  return kDefaultKeys;
}

int SendAppKeystrokes(std::span<const std::uint8_t> profile, std::span<const std::uint8_t> application) {
  if (ClientMode() != 0) return 1;
  const std::string command = core::GetFieldText(application, kAppCommand);
  const std::uint32_t document = core::GetFieldNumber(profile, kProfileNumber);
  // A command containing ".DDE" has its document selected here but still starts the normal way.
  if (Upper(command).find(".DDE") != std::string::npos) {
    core::hooks::STORESELECT(document, 0);
    return 1;
  }
  storage::ApplicationTaskMarkers markers;
  const task::TaskHandle running = storage::FindApplicationTask(command, 0, &markers, application);
  if (running == 0 || !markers.integrated || markers.multiInstance) return 1;
  core::hooks::STORESELECT(document, 0);
  SetMessageBuffer(kNoMessageMarker);
  winsys::HWND found = 0;
  winsys::EnumTaskWindows(static_cast<winsys::HINSTANCE>(running), [&](winsys::HWND hwnd, winsys::LPARAM) {
    // The first visible window without an owner is taken, which passes over owned dialogs;
    // answering 0 ends the enumeration.
    if (winsys::IsWindowVisible(hwnd) && winsys::GetWindow(hwnd, winsys::GW_OWNER) == 0) {
      found = hwnd;
      return winsys::BOOL{0};
    }
    return winsys::BOOL{1};
  }, 0);
  if (found == 0) return 1;
  // The keystrokes name no window, so the application must be in front before they are sent.
  if (winsys::IsIconic(found)) winsys::ShowWindow(found, winsys::SW_RESTORE);
  else winsys::SetActiveWindow(found);
  std::string keys = AppTableKeystrokes(core::GetFieldText(application, kAppCode));
  // Only A to Z are lowered, so "%FO" is sent as "%fo".
  for (char& c : keys)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  core::hooks::SENDKEYS(keys.c_str());
  return 0;
}

}  // namespace ql::winclient
