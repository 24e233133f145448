/*
 * Runs the client's windows from a set of options, as a script would drive them, and writes what
 * happens to a transcript. RunClientHost prepares context, connection, resources and services,
 * creates the frame, carries out the steps the options ask for and then stays in the frame's
 * message loop until a closing command. The services installed on the way bring screen commands
 * and ended tasks back into this code. Context, connection and frame depend on one another, so
 * their order matters.
 */
#include "tools/qlclient/client_host.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/workstation_defaults.h"
#include "platform/clock/clock.h"
#include "platform/winsys/bitmap.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/system.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "tools/qlclient/host_dialogs.h"
#include "tools/qlclient/profile_screen.h"
#include "platform/task/task.h"
#include "winclient/activity_bookkeeping.h"
#include "winclient/client_services.h"
#include "winclient/document_launch.h"
#include "winclient/launched_documents.h"
#include "winclient/profile_records.h"
#include "winclient/screen_commands.h"
#include "winclient/client_state.h"
#include "winclient/field_node.h"
#include "winclient/key_model.h"
#include "winclient/list_rows.h"
#include "winclient/screen_record.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_classes.h"
#include "winclient/window_helpers.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::qlclient {
namespace {

using namespace winsys;
namespace wc = winclient;

constexpr int kCloseCommand = 164;
constexpr int kStayCommand = 144;
constexpr int kAddCommand = 145;
// Counts the ending zero, so a name has room for ten characters.
constexpr std::size_t kScopeNameLength = 11;
constexpr std::size_t kScopeNames = 5;

void Note(const std::string& line) { WriteTranscript("qlclient " + line); }

// Empty text means all bytes 0xFF, not zero. Otherwise missing bytes are zero and surplus digits
// are ignored: "0F" with size 3 gives 0F 00 00. A single digit left at the end is dropped.
std::vector<std::uint8_t> HexBytes(const std::string& hex, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0xFF);
  if (hex.empty()) return bytes;
  bytes.assign(size, 0);
  for (std::size_t i = 0; i < size && 2 * i + 1 < hex.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

// The context has to be created first, because each later call stores an item in it. Every byte
// item is built at the size ContextItemSize reports.
void SetUpContext(const HostOptions& o) {
  std::vector<std::uint8_t> image(core::ContextSize(), 0);
  core::CreateContext(image);
  core::SetContextText(core::kCtxUserId, o.user);
  core::SetContextText(core::kCtxConnectString, o.connect);
  core::SetContextItem(core::kCtxUserRights, HexBytes(o.rights, core::ContextItemSize(core::kCtxUserRights)));
  core::SetContextItem(core::kCtxRightsTable, HexBytes(o.rightsTable, core::ContextItemSize(core::kCtxRightsTable)));
  std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
  core::InitWorkstationRecord(workstation, core::GetWorkstationId().c_str());
  core::SetContextItem(core::kCtxWorkstation, workstation);
  std::vector<std::uint8_t> scope(core::ContextItemSize(core::kCtxScopeNames), 0);
  // Names lie in slots of 11 bytes, the second one starting at byte 11. A name of 12 characters is
  // cut to 10, so the last byte of its slot stays zero. Names after the fifth are ignored.
  for (std::size_t i = 0; i < o.scope.size() && i < kScopeNames; ++i)
    for (std::size_t k = 0; k < o.scope[i].size() && k + 1 < kScopeNameLength; ++k) scope[i * kScopeNameLength + k] = static_cast<std::uint8_t>(o.scope[i][k]);
  core::SetContextItem(core::kCtxScopeNames, scope);
}

// The resources a client program brings: its accelerators and bitmaps.
void RegisterResources() {
  RegisterAccelerators("QuilsysAccel", {
                                           {FVIRTKEY, VK_F2, 1146},
                                           {FVIRTKEY, VK_INSERT, 1145},
                                           {FVIRTKEY, VK_DELETE, 1148},
                                           {FVIRTKEY, VK_F5, 1156},
                                           {FVIRTKEY, VK_F8, 1153},
                                           {FVIRTKEY, VK_F9, 1154},
                                           {FVIRTKEY | FCONTROL, 'X', 1169},
                                           {FVIRTKEY | FCONTROL, 'C', 1170},
                                           {FVIRTKEY | FCONTROL, 'V', 1171},
                                       });
  for (const char* name : {"QLNextNormal", "QLNextHilite", "QLPrevNormal", "QLPrevHilite", "QLGrayNext", "QLGrayPrev"})
    RegisterBitmap(name, 26, 13);
  RegisterBitmap("QLLoginBitmap", 200, 100);
}

// The commands the dispatcher below does not handle itself but hands back with -1.
bool IsBuiltInMenuCommand(int command) {
  return (command >= 106 && command <= 108) || command == 115 || command == 116 || (command >= 165 && command <= 173);
}

// The client's own dispatcher and launched-document tracking, with a transcript line for
// each screen command and each end of a launched task.
void InstallServices(bool profileScreen) {
  // Comes first so that the copy taken next holds the standard services; two of them are replaced
  // and the rest go back unchanged.
  wc::InstallScreenCommands();
  wc::ClientServices services = wc::InstalledServices();
  services.runScreenCommand = [profileScreen](int command, wc::TextWindow* window) {
    Note("command " + std::to_string(command));
    if (IsBuiltInMenuCommand(command)) return -1;
    // Adding is the host's own command: on the profile screen it enters a new profile.
    if (command == kAddCommand) {
      // On any other screen the command does nothing, but 0 still reports it as handled.
      if (profileScreen) AddProfileOnScreen(window);
      return 0;
    }
    const int answer = wc::RunScreenCommand(command, window);
    // Turns -1 into 0, so that from this dispatcher -1 can only mean a built-in menu command.
    return answer == -1 ? 0 : answer;
  };
  services.taskEnded = [](std::uint32_t task) {
    const int marked = wc::TaskEnded(task);
    // The count is taken after TaskEnded has run, so it shows what is left open.
    Note("task ended marked " + std::to_string(marked) + " open " + std::to_string(wc::LaunchedEntryCount()));
    return marked;
  };
  wc::SetClientServices(std::move(services));
}

// Watches the launched tasks: each time the timer falls due (the script advances the
// clock), the running tasks are given a few seconds to end, and the frame is told of each
// one that did (its message 1827).
constexpr UINT kTaskWatchTimer = 7;
constexpr UINT kTaskWatchMs = 500;
// Applies to each task in turn, so with several still running one timer call can take a multiple
// of this.
constexpr int kTaskEndWaitMs = 10000;
constexpr UINT kTaskEndedMessage = WM_USER + 803;

void WatchLaunchedTasks(HWND frame) {
  SetTimer(frame, kTaskWatchTimer, kTaskWatchMs, [](HWND hwnd, UINT, UINT, DWORD) {
    // The message is posted, not sent, so the frame handles it only after this walk over the tasks
    // is done.
    for (const task::TaskHandle t : wc::RunningLaunchTasks())
      if (task::WaitForTaskEnd(t, kTaskEndWaitMs)) PostMessage(hwnd, kTaskEndedMessage, t, 0);
  });
}

// Opens a document in its application as the profile screen's open does, then hands the
// launch to the tracking.
void OpenDocumentOf(std::uint32_t document) {
  // Notes the outcome at each stage: no such document, refused, or launched. Only a launch that
  // OpenDocument answers with 0 goes on to FinishLaunch and the tracking.
  const auto profile = wc::ReadProfile(document);
  if (!profile) {
    Note("open no document " + std::to_string(document));
    return;
  }
  const auto version = static_cast<std::uint16_t>(core::GetFieldNumber(*profile, 38));
  if (wc::OpenDocument(*profile, version) != 0) {
    Note("open refused " + std::to_string(document));
    return;
  }
  Note("launched " + wc::LastLaunchCommand());
  wc::FinishLaunch();
  // Read again because the first copy dates from before the launch and would not show the marks it
  // left.
  const auto marked = wc::ReadProfile(document);
  Note("in use " + core::GetFieldText(*marked, 30) + " by " + core::GetFieldText(*marked, 29) + " open " +
       std::to_string(wc::LaunchedEntryCount()));
}

// The list the documents a check-in list queues are shown in, one row of a profile.
void OpenLaunchList() {
  // Static because the window keeps a bare pointer to these bytes after the function has returned.
  // They hold one record, which matches the single list row set below.
  static std::vector<std::uint8_t> rows(core::RecordLength(core::kProfiles), 0);
  wc::TextWindow* list = wc::OpenTextWindow(0, 14, 4, 80, wc::kListScreen);
  list->recordLength = static_cast<int>(rows.size());
  list->listRows = 1;
  list->linesPerRecord = 1;
  list->firstDataRow = 1;
  list->rows = rows.data();
  wc::Layer().listWindow = list;
  wc::ShowTextWindow(list);
}

void RetrieveDocumentOf(std::uint32_t document) {
  if (const auto profile = wc::ReadProfile(document)) wc::RetrieveArchivedDocument(*profile);
}

// Returns 0 if a window class cannot be registered or the window cannot be created; RunClientHost
// then gives up.
HWND CreateFrame() {
  WNDCLASS frameClass;
  frameClass.lpfnWndProc = wc::FrameWndProc;
  frameClass.hInstance = GetProgramInstance();
  frameClass.hCursor = LoadCursor(0, IDC_ARROW);
  // Windows takes a system colour as a brush only with 1 added, so that colour 0 differs from no
  // brush.
  frameClass.hbrBackground = static_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  frameClass.lpszClassName = "QlClientFrame";
  if (RegisterClass(frameClass) == 0 || !wc::RegisterClientClasses(GetProgramInstance())) return 0;
  const SIZE screen = ScreenSize();
  return CreateWindow("QlClientFrame", "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, screen.cx, screen.cy, 0, 0,
                      GetProgramInstance());
}

void Write(wc::TextWindow* w, int column, int row, const std::string& text) {
  wc::SetTextWindowCursor(w, column, row);
  wc::WriteTextRun(text.c_str(), w);
}

// The windows are not handed back; the closing loop at the end of RunClientHost finds them through
// NewestTextWindow.
void OpenExtraWindows() {
  wc::TextWindow* versions = wc::OpenTextWindow(10, 4, 8, 40, wc::kScreen12);
  wc::SetTextWindowTitle(versions, "Versions");
  Write(versions, 1, 1, "Version 1\nVersion 2");
  wc::ShowTextWindow(versions);
  wc::TextWindow* note = wc::OpenTextWindow(20, 12, 6, 30, wc::kTextPopup);
  Write(note, 1, 1, "A note in a pop-up");
  wc::ShowTextWindow(note);
}

void ReadKeys(int timeout) {
  // The deadline is a point in time set once, so it covers the whole run of keys and does not
  // start afresh with each key.
  if (timeout > 0) wc::SetKeyTimeout(clock::WallSeconds() + timeout);
  for (;;) {
    const int key = core::hooks::ReadMenuKey();
    Note("key " + std::to_string(key));
    // Both 0 and Esc (27) end the reading, and both are noted first.
    if (key == 0 || key == 27) break;
  }
  // Put back to 0 so that this deadline does not carry over into later reading.
  wc::SetKeyTimeout(0);
}

void SelectFromList(int rows) {
  wc::TextWindow* list = wc::OpenTextWindow(5, 3, rows + 4, 40, wc::kListScreen);
  list->firstDataRow = 1;
  list->linesPerRecord = 1;
  list->listRows = rows;
  list->rowsInUse = rows;
  Write(list, 1, 0, "Rows");
  for (int r = 1; r <= rows; ++r) Write(list, 1, r, "Row " + std::to_string(r));
  wc::ShowTextWindow(list);
  const int result = wc::SelectListRow(list, 1, nullptr);
  // The result packs the row into the low byte and the key above it: 3330 is 13 * 256 + 2, so row
  // 2 and key 13.
  Note("row " + std::to_string(result & 0xFF) + " key " + std::to_string(result >> 8));
  wc::CloseTextWindow(list);
}

void ShowPrompt(wc::TextWindow* main, int field) {
  // The node lives on the stack, so its address is good only for the length of the call.
  wc::FieldNode node;
  node.fieldId = field;
  node.column = 2;
  node.row = 3;
  core::hooks::ShowFieldPrompt(main, &node, nullptr, 2);
}

// Makes `command` the current one while the body runs.
template <typename Body>
void RunAsCommand(int command, Body&& body) {
  wc::SetCurrentCommand(command);
  body();
  // Cleared only if it is still the same: a command the body has set itself stays for the loop
  // that follows.
  if (wc::CurrentCommand() == command) wc::SetCurrentCommand(0);
}

}  // namespace

// The value is neither 0 nor the close command, so it is not one that ends the loop in
// RunClientHost.
int HandleSystemClose() { return kStayCommand; }

// Returns 1 if the connection or the frame cannot be had, and 0 after a normal close.
int RunClientHost(const HostOptions& o) {
  SetUpContext(o);
  core::OpenStringFiles(ExecutableDirectory() + "/quilsys.ctx");
  if (core::open_connection() != 0) return 1;
  RegisterResources();
  RegisterHostDialogs();
  InstallServices(o.profile);
  wc::SetThreeDControls(o.threeD);
  wc::SetClientMode(o.clientMode);

  // This state holds only while the frame is being created; the one from the options replaces it
  // before the frame is shown.
  wc::SetProgramState(-8);
  const HWND frame = CreateFrame();
  if (frame == 0) return 1;
  wc::SetProgramState(o.state);
  ShowWindow(frame, SW_SHOWNORMAL);
  wc::ApplyWindowSize(false);

  std::array<std::uint8_t, wc::kScreenRecordLength> screen{};
  wc::LoadScreenRecord(screen);
  Note("screen " + core::GetFieldText(std::span<const std::uint8_t>(screen.data(), screen.size()), 275));

  wc::TextWindow* main = wc::OpenTextWindow(0, 0, 25, 80, wc::kMainScreen);
  if (!o.profile) {
    Write(main, 2, 1, "Author & Typist");
    wc::SetTextWindowCursor(main, 2, 2);
    wc::PrintWindowFormatted(main, "Document %d of %d", 1, 3);
  }
  wc::ShowTextWindow(main);
  if (o.comment != 0) EditCommentOf(o.comment);
  if (!o.scope.empty()) wc::ShowScopeInStatus(true);
  if (o.windows) OpenExtraWindows();
  // What the host does before its frame loop runs as a command would (field help, a query),
  // so that the screen's own keys (Esc leaves) stay out of it.
  if (o.prompt != 0) RunAsCommand(172, [&] { ShowPrompt(main, o.prompt); });
  if (o.readKeys) RunAsCommand(153, [&] { ReadKeys(o.timeout); });
  if (o.listRows > 0) RunAsCommand(155, [&] { SelectFromList(o.listRows); });
  // The list window has to exist before the first document is opened.
  if (!o.open.empty()) OpenLaunchList();
  for (const std::uint32_t document : o.open) OpenDocumentOf(document);
  if (o.retrieve != 0) RunAsCommand(81, [&] { RetrieveDocumentOf(o.retrieve); });
  // Started after the documents are opened, so ended tasks are looked for once the frame loop is
  // running.
  WatchLaunchedTasks(frame);

  // Only 0 and 164 leave the loop. After any other command the current command is cleared, so that
  // the next round starts without one.
  for (;;) {
    const int command = wc::FrameMessageLoop();
    Note("loop " + std::to_string(command));
    if (command == 0 || command == kCloseCommand) break;
    wc::SetCurrentCommand(0);
  }
  // Asks for the newest window again each time, since closing one makes the pointer useless for
  // finding the next.
  for (wc::TextWindow* w = wc::NewestTextWindow(); w != nullptr; w = wc::NewestTextWindow()) wc::CloseTextWindow(w);
  // The frame may already have been destroyed while its loop was running.
  if (IsWindow(frame)) DestroyWindow(frame);
  core::close_connection();
  return 0;
}

}  // namespace ql::qlclient
