// The running program's id, set once at start (37 the rebuild tool, 17 the batch indexer,
// 18 and others the utilities, 0 when unset). Some library calls behave differently for
// particular programs.
#pragma once

namespace ql::core {

int ProgramId();
void SetProgramId(int id);

// Runs a while as another program: the id in force before comes back when the scope ends,
// whatever way it ends.
class ScopedProgramId {
 public:
  explicit ScopedProgramId(int id) : saved_(ProgramId()) { SetProgramId(id); }
  ~ScopedProgramId() { SetProgramId(saved_); }
  ScopedProgramId(const ScopedProgramId&) = delete;
  ScopedProgramId& operator=(const ScopedProgramId&) = delete;

 private:
  int saved_;
};

inline constexpr int kProgramRebuild = 37;
inline constexpr int kProgramBatchIndexer = 17;
inline constexpr int kProgram18 = 18;

}  // namespace ql::core
