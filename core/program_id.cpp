/*
 * Keeps one process-wide number behind a getter and a setter.
 */
#include "core/program_id.h"

namespace ql::core {
namespace {
int g_programId = 0;
}  // namespace

int ProgramId() { return g_programId; }
void SetProgramId(int id) { g_programId = id; }

}  // namespace ql::core
