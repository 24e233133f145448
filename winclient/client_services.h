// What the window procedures ask of the client's higher layers: the screen-command
// dispatcher and the launched-document tracking with its queue. The layers that provide them
// install them here; one that is not installed answers that it has nothing to do.
#pragma once

#include <cstdint>
#include <functional>

namespace ql::winclient {

struct TextWindow;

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
};

void SetClientServices(ClientServices services);
const ClientServices& InstalledServices();

int RunScreenCommandService(int command, TextWindow* window);
void ProcessEndedLaunchesService();
int TaskEndedService(std::uint32_t task);
int LaunchedDocumentCount();
int OpenNextQueuedDocumentService(int* command);

}  // namespace ql::winclient
