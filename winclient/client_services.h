// What the window procedures ask of the client's higher layers: the screen-command
// dispatcher, the launched-document tracking and its queue, the field lookups and the
// client's own dialogs. The layers that provide them
// install them here; one that is not installed answers that it has nothing to do.
#pragma once

#include <cstdint>
#include <functional>

namespace ql::winclient {

struct TextWindow;
struct FieldNode;

struct ClientServices {
  // 0 the command ran to its end, -1 not a screen command, else the command to run next.
  std::function<int(int command, TextWindow* window)> runScreenCommand;
  std::function<void()> processEndedLaunches;
  // The frame's message 1827: a launched task may have ended.
  std::function<int(std::uint32_t task)> taskEnded;
  // How many launched documents are still open.
  std::function<int()> launchedDocumentCount;
  // 1 when a queued document was taken; its command goes to *command.
  std::function<int(int* command)> openNextQueuedDocument;
  // Alt+Down or a double click on a field's control.
  std::function<void(TextWindow* window, FieldNode* field)> openFieldLookup;
  // The dialog commands 1115, 1116 and 1165; answers whether a dialog ran.
  std::function<bool(int menuId)> runClientDialog;
};

void SetClientServices(ClientServices services);
const ClientServices& InstalledServices();

int RunScreenCommandService(int command, TextWindow* window);
void ProcessEndedLaunchesService();
int TaskEndedService(std::uint32_t task);
int LaunchedDocumentCount();
int OpenNextQueuedDocumentService(int* command);
void OpenFieldLookupService(TextWindow* window, FieldNode* field);
bool RunClientDialogService(int menuId);

}  // namespace ql::winclient
