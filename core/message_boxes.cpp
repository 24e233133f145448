/*
 * Shows the stop, retry and question boxes and decides whether a confirmation has to be asked at
 * all. NeedConfirm turns the setting into a policy kept in g_policy and passes a needed question
 * to AskYesNoById, which cuts the text and hands it to AskYesNo. The error, retry and question
 * boxes hold a FocusKeeper while they are up; ShowStopBox shows its text unchanged and does not
 * restore the focus.
 */
#include "core/message_boxes.h"

#include <algorithm>
#include <array>

#include "core/char_case.h"
#include "core/program_state.h"
#include "core/session_context.h"
#include "core/settings_table.h"
#include "core/string_files.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"

namespace ql::core {

namespace {

constexpr int kErrorCaption = 3607;
constexpr int kRetryHint = 3615;
constexpr int kQuestionCaption = 3867;
constexpr std::size_t kQuestionLimit = 169;
constexpr int kConfirmLevelSetting = 12;
constexpr int kAlwaysAskedMessage = 1511;
constexpr int kQuietState = 153;
constexpr std::array<int, 9> kListedMessages = {1501, 1502, 1506, 1509, 1511,
                                                1523, 1527, 1528, 1542};

// Unread only marks that the setting has still to be read; the first NeedConfirm call replaces it
// with one of the other three.
enum class ConfirmPolicy { Unread, List, Always, Never };
ConfirmPolicy g_policy = ConfirmPolicy::Unread;

std::string Flattened(std::string_view text) {
  std::string shown(text);
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  return shown;
}

// A box takes the focus; the window that had it gets it back.
class FocusKeeper {
 public:
  FocusKeeper() : window_(winsys::GetFocus()) {}
  ~FocusKeeper() {
    // The handle is 0 when no window of this thread had the focus, and then there is nothing to
    // restore.
    if (window_ != 0) winsys::SetFocus(window_);
  }
  FocusKeeper(const FocusKeeper&) = delete;
  FocusKeeper& operator=(const FocusKeeper&) = delete;

 private:
  winsys::HWND window_;
};

// Only the value is upper-cased, so the word must be given in capitals: "Never" equals "NEVER".
bool EqualsWord(const std::string& value, const char* word) {
  std::string upper = value;
  for (char& c : upper) c = UpperChar(c);
  return upper == word;
}

}  // namespace

void boxes::ShowErrorBox(const char* text, int mode) {
  std::string caption = mode == 2 ? StringText(kErrorCaption) : std::string();
  FocusKeeper focus;
  winsys::MessageBox(0, Flattened(text != nullptr ? text : ""), caption,
                     winsys::MB_OK | winsys::MB_ICONSTOP | winsys::MB_TASKMODAL);
}

void ShowStopBox(const std::string& text) {
  winsys::MessageBox(0, text, "", winsys::MB_OK | winsys::MB_ICONSTOP);
}

int AskRetryCancel(std::string_view text) {
  // The hint is joined on after flattening, so the line feed before it survives and puts the hint
  // on a new line.
  std::string shown = Flattened(text) + "\n" + StringText(kRetryHint);
  FocusKeeper focus;
  return winsys::MessageBox(MainWindow(), shown, StringText(kErrorCaption),
                            winsys::MB_RETRYCANCEL | winsys::MB_ICONSTOP);
}

bool AskYesNo(const char* text) {
  if (text == nullptr || *text == '\0') return true;
  FocusKeeper focus;
  // Any result other than IDYES counts as no.
  return winsys::MessageBox(CurrentScreenWindow(), Flattened(text), StringText(kQuestionCaption),
                            winsys::MB_YESNO | winsys::MB_ICONQUESTION) == winsys::IDYES;
}

bool AskYesNoById(int id) {
  std::string text = StringText(id);
  if (text.size() > kQuestionLimit) text.resize(kQuestionLimit);
  return AskYesNo(text.c_str());
}

bool NeedConfirm(int messageId) {
  if (g_policy == ConfirmPolicy::Unread) {
    std::array<char, 64> value{};
    // An answer of zero or less is taken as no setting and selects the list.
    if (ReadSetting(kConfirmLevelSetting, value.data(), static_cast<int>(value.size())) <= 0) {
      g_policy = ConfirmPolicy::List;
    } else if (EqualsWord(value.data(), "ALWAYS")) {
      g_policy = ConfirmPolicy::Always;
    } else if (EqualsWord(value.data(), "NEVER")) {
      g_policy = ConfirmPolicy::Never;
    } else {
      g_policy = ConfirmPolicy::List;
    }
  }
  bool ask = false;
  switch (g_policy) {
    case ConfirmPolicy::Always: ask = true; break;
    // Even under NEVER, message 1511 is still asked.
    case ConfirmPolicy::Never: ask = messageId == kAlwaysAskedMessage; break;
    case ConfirmPolicy::List:
    case ConfirmPolicy::Unread:
      // In state 153 a listed message such as 1501 counts as confirmed without a box. The Always
      // policy does not look at the state.
      ask = CurrentProgramState() != kQuietState &&
            std::find(kListedMessages.begin(), kListedMessages.end(), messageId) !=
                kListedMessages.end();
      break;
  }
  // A message that needs no question answers true, so a caller can go ahead on true in either
  // case.
  return ask ? AskYesNoById(messageId) : true;
}

void ResetConfirmPolicy() { g_policy = ConfirmPolicy::Unread; }

bool HasRight28() {
  // Starts as zeros, so the right counts as not held if nothing is filled in.
  std::array<std::uint8_t, 16> rights{};
  GetContextItem(kCtxUserRights, rights);
  // Rights are counted from bit 0 of byte 0: byte 3, bit 4 is 3 * 8 + 4 = 28.
  return (rights[3] & 0x10) != 0;
}

}  // namespace ql::core
