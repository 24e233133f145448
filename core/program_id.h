// The running program's id, set once at start (37 the rebuild tool, 17 the batch indexer,
// 18 and others the utilities, 0 when unset). Some library calls behave differently for
// particular programs.
#pragma once

namespace ql::core {

int ProgramId();
void SetProgramId(int id);

inline constexpr int kProgramRebuild = 37;
inline constexpr int kProgramBatchIndexer = 17;
inline constexpr int kProgram18 = 18;

}  // namespace ql::core
