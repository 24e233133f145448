// The commands of the viewer-control previewer, when they are available, and what the
// caption, the status line and the viewer's popup show.
#include "core/byte_order.h"
#include "core/string_files.h"
#include "platform/winsys/winsys.h"
#include "previewer/viewer_host.h"

namespace ql::previewer::viewerhost {

using namespace winsys;

namespace {

// WinHelp opens this file for both help commands, 166 at its index and 173 at help on help.
constexpr char kHelpFile[] = "qlpeekw.hlp";
constexpr char kAboutDialog[] = "ABOUTDLG";
// The limit cuts the program's own caption only. The title is joined on afterwards, so a full
// caption can reach 99 + 3 + 70 = 172 characters.
constexpr std::size_t kMaxFullCaption = 99;
constexpr std::size_t kMaxShortCaption = 30;
constexpr UINT kViewerPopupPosition = 3;

// The current command while one runs, cleared on every way out.
class RunningCommand {
 public:
  // The button bar reads this value through the currentCommand callback that InstallBarHost gives
  // it. 0 means that no command is running.
  explicit RunningCommand(int command) { State().currentCommand = command; }
  ~RunningCommand() { State().currentCommand = 0; }
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;
};

// The answer is 0 when there is no viewer window or its handle is no longer valid, which callers
// can't tell from a 0 sent by the viewer. For the find commands that means no beep.
LRESULT SendToViewer(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  const HWND viewerWindow = State().viewerWindow;
  return viewerWindow && IsWindow(viewerWindow) ? SendMessage(viewerWindow, msg, wParam, lParam) : 0;
}

// The viewer gets the block's address in lParam. A local block will do, because SendMessage
// returns only after the message has been handled. Without a viewer window the block comes back as
// it was constructed.
viewer::DisplayStateBlock DisplayState() {
  viewer::DisplayStateBlock block;
  SendToViewer(viewer::kGetDisplayState, 0, reinterpret_cast<LPARAM>(&block));
  return block;
}

// The fields are read byte by byte at fixed offsets, so neither the host's byte order nor
// structure padding matters.
int DisplayType(const viewer::DisplayStateBlock& block) {
  return core::GetLe16(block.bytes.data() + viewer::DisplayStateBlock::kType);
}
int DisplayFlag(const viewer::DisplayStateBlock& block) {
  return core::GetLe16(block.bytes.data() + viewer::DisplayStateBlock::kFlag);
}
HMENU DisplayPopup(const viewer::DisplayStateBlock& block) {
  return static_cast<HMENU>(core::GetLe32(block.bytes.data() + viewer::DisplayStateBlock::kPopup));
}

// The viewer is asked afresh on each call. A nonzero flag counts as a document even when the type
// is kNothingShown.
bool IsDocumentDisplayed() {
  if (!State().viewerWindow) return false;
  const viewer::DisplayStateBlock block = DisplayState();
  return DisplayFlag(block) != 0 || DisplayType(block) != viewer::kNothingShown;
}

// Hand-back is offered only for a document of the dataset that the launcher let go.
bool MayHandBack() {
  // A number of 0 stands for none given, and ReadNumber also yields 0 for a word without leading
  // digits, so such a command line can't be handed back.
  const PreviewCommandLine& a = State().arguments;
  return a.number != 0 && a.openInClientAllowed;
}

// The message reaches DefWindowProc through MAINWNDPROC, so this takes the same way out as the
// system menu's Close.
void CloseMainWindow() { SendMessage(State().mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }

std::string FindText() {
  return viewer::FieldText(State().findBlock.bytes.data(), viewer::FindBlock::kTextSize);
}

// The popup title of a display type; "" for the types that carry no popup of their own.
std::string PopupTitle(int type) {
  // UpdateViewerPopup takes an empty title as a reason to keep the popup out of the menu bar.
  // Types 3 and 6 share one title.
  switch (type) {
    case 3: case 6: return core::StringText(4051);
    case 4: return core::StringText(4052);
    case 5: return core::StringText(4053);
    case 7: return core::StringText(4054);
    case 9: return core::StringText(4055);
    default: return "";
  }
}

}  // namespace

// Clearing the block also empties the find text, so command 186 stays unavailable until a find has
// left text there. The presets go in afterwards, as 16-bit little-endian values.
void ResetFindBlock() {
  viewer::FindBlock& block = State().findBlock;
  block.bytes.fill(0);
  const std::uint16_t presets[3] = {2, 4, 1};
  for (int i = 0; i < 3; ++i) core::PutLe16(block.bytes.data() + viewer::FindBlock::kOptions[i], presets[i]);
}

// Takes command numbers, not menu ids: MAINWNDPROC has already turned 1153 into 153. Numbers from
// 5000 up belong to the viewer and go to it unchanged, counted as handled whatever it answers. A
// result of 0 makes MAINWNDPROC pass the message to DefWindowProc.
int DoPreviewCommand(int command) {
  ViewerHostState& s = State();
  RunningCommand running(command);
  if (command >= kFirstViewerCommand) {
    SendToViewer(viewer::kRunCommand, static_cast<WPARAM>(command));
    return 1;
  }
  // Remembered before a dialog or the help window can take the focus, so that the cases below can
  // put it back.
  const HWND focus = GetFocus();
  switch (command) {
    case kHandBackCommand:
      // MAINWNDPROC does not ask IsPreviewCommandAvailable before it runs a command, so the
      // condition has to be tested here too. The flag only records the wish; RunViewerPreview acts
      // on it after the message loop has ended.
      if (MayHandBack()) {
        s.handBack = true;
        CloseMainWindow();
      }
      return 1;
    case 96:
      SendToViewer(viewer::kPrint, s.mainWindow);
      SetFocus(focus);
      return 1;
    case 112:
      SendToViewer(viewer::kPrintSetup);
      SetFocus(focus);
      return 1;
    case 144:
      CloseMainWindow();
      return 1;
    case 153:
      // The same block is passed for every find, and the text in it decides whether 186 is
      // available. A nonzero answer sounds the beep.
      if (SendToViewer(viewer::kFind, s.mainWindow, reinterpret_cast<LPARAM>(&s.findBlock))) MessageBeep(0);
      // A find that was cancelled or found nothing moves no page, so nothing else gives the
      // viewer its keys back from the dialog.
      SetFocus(focus);
      return 1;
    case 165:
      DialogBox(s.instance, kAboutDialog, s.mainWindow, ABOUTDLGPROC);
      SetFocus(focus);
      return 1;
    case 166:
      WinHelp(s.mainWindow, kHelpFile, HELP_INDEX, 0);
      SetFocus(focus);
      return 1;
    case 170:
      SendToViewer(viewer::kCopy);
      return 1;
    case 173:
      WinHelp(s.mainWindow, kHelpFile, HELP_HELPONHELP, 0);
      SetFocus(focus);
      return 1;
    case 186:
      if (SendToViewer(viewer::kFindNext)) MessageBeep(0);
      return 1;
    case 187:
      SendToViewer(viewer::kSelectAll);
      return 1;
    default:
      return 0;
  }
}

// Serves both the button bar, as its isCommandAvailable callback, and the greying of menu items.
// Numbers not listed here count as available, so a new command that needs a document must be
// added.
bool IsPreviewCommandAvailable(int command) {
  switch (command) {
    case kHandBackCommand: return IsDocumentDisplayed() && MayHandBack();
    case 96: case 153: case 170: case 187: return IsDocumentDisplayed();
    case 186: return IsDocumentDisplayed() && !FindText().empty();
    default: return true;
  }
}

// Also runs from WM_SIZE while the windows are still being made, so it has to cope with a missing
// viewer window and a missing status panel.
void UpdatePreviewTitle(bool full) {
  ViewerHostState& s = State();
  const std::string& title = s.arguments.title;
  std::string caption;
  if (full) {
    caption = core::StringText(kCaptionText).substr(0, kMaxFullCaption);
    if (!title.empty()) caption += " - " + title;
  } else {
    caption = title.substr(0, kMaxShortCaption);
  }
  SetWindowText(s.mainWindow, caption);
  viewer::StatusBlock block;
  // The block's first two bytes give its size and must be filled in before the viewer is asked.
  core::PutLe16(block.bytes.data(), static_cast<std::uint16_t>(viewer::StatusBlock::kSize));
  SendToViewer(viewer::kGetStatus, 0, reinterpret_cast<LPARAM>(&block));
  if (full && s.statusPanel) {
    SetWindowText(s.statusLeft, s.arguments.status);
    SetWindowText(s.statusRight, viewer::FieldText(block.bytes.data() + viewer::StatusBlock::kPageText,
                                                   viewer::StatusBlock::kTextSize));
  }
}

// Keeps viewerPopup nonzero exactly while the viewer's popup sits at position 3, since the
// removals below go by position and would otherwise take another menu away. With no popup
// reported, an inserted one is removed, except when the type is kNothingShown and the flag is 0:
// then it stays.
void UpdateViewerPopup() {
  ViewerHostState& s = State();
  const viewer::DisplayStateBlock block = DisplayState();
  const HMENU popup = DisplayPopup(block);
  const int type = DisplayType(block);
  const int flag = DisplayFlag(block);
  if (popup) {
    const std::string title = flag == 0 ? PopupTitle(type) : "";
    if (!s.viewerPopup) {
      // A popup without a title would be an empty place in the menu bar.
      if (!title.empty()) {
        InsertMenu(s.menuBar, kViewerPopupPosition, MF_BYPOSITION | MF_POPUP, popup, title);
        s.viewerPopup = popup;
      }
    } else if (!title.empty()) {
      // Replaces both the title and the popup handle, as the viewer may report another popup than
      // the one inserted.
      ModifyMenu(s.menuBar, kViewerPopupPosition, MF_BYPOSITION | MF_POPUP, popup, title);
      s.viewerPopup = popup;
    } else {
      // RemoveMenu detaches the popup without destroying it, so the handle obtained from the
      // viewer stays usable.
      RemoveMenu(s.menuBar, kViewerPopupPosition, MF_BYPOSITION);
      s.viewerPopup = 0;
    }
  } else if (s.viewerPopup && !(type == viewer::kNothingShown && flag == 0)) {
    RemoveMenu(s.menuBar, kViewerPopupPosition, MF_BYPOSITION);
    s.viewerPopup = 0;
  }
  // Changes to a menu bar do not show on a visible window until it is redrawn.
  DrawMenuBar(s.mainWindow);
}

}  // namespace ql::previewer::viewerhost
