/*
 * Keeps three process-wide values, all 0 until set. The message boxes read them for their owner
 * windows, and NeedConfirm for the state that silences listed questions.
 */
#include "core/program_state.h"

namespace ql::core {

namespace {
int g_programState = 0;
HookWindow g_mainWindow = 0;
HookWindow g_screenWindow = 0;
}  // namespace

int CurrentProgramState() { return g_programState; }
void SetProgramState(int state) { g_programState = state; }
HookWindow MainWindow() { return g_mainWindow; }
void SetMainWindow(HookWindow window) { g_mainWindow = window; }
HookWindow CurrentScreenWindow() { return g_screenWindow; }
void SetCurrentScreenWindow(HookWindow window) { g_screenWindow = window; }

}  // namespace ql::core
