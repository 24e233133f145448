#include "core/executor_engine.h"

namespace ql::core {
namespace {

// Until the record engine is linked in, the executing side serves no records: every
// operation fails as on a dataset whose files cannot be opened.
class UnconfiguredEngine final : public ExecutorEngine {
 public:
  int StepKey(ClientCursorState&, int, int, int, std::span<std::uint8_t>) override { return -1; }
  int ExecRecordOp(ClientCursorState&, int, int, std::span<std::uint8_t>) override { return -1; }
  int FindKeyExact(ClientCursorState&, int, int, const std::uint8_t*,
                   std::span<std::uint8_t>) override {
    return -1;
  }
  int SeekKey(ClientCursorState&, int, int, const std::uint8_t*) override { return -1; }
  int DeleteCurrentRecord(ClientCursorState&, int) override { return -1; }
  int CheckUpdate(ClientCursorState&, int, std::span<const std::uint8_t>,
                  std::span<const std::uint8_t>) override {
    return -1;
  }
  int TakeDocumentNumber(std::uint32_t&) override { return -1; }
  int TakeFileSequence(std::uint16_t&) override { return -1; }
  int LoadSessionCounters(std::uint32_t&, std::uint32_t&) override { return -1; }
  int StoreSessionCounters(std::uint32_t, std::uint32_t) override { return -1; }
  int CountSessionIn() override { return -1; }
  int CountSessionOut() override { return -1; }
  int OpenCheck(unsigned, const char*) override { return -1; }
  int ReadRecordCount(int, std::uint32_t&) override { return -1; }
  void OpenTableFiles(int, int) override {}
  void CloseAllTables() override {}
  void CloseTable(int) override {}
  int CreateTableFiles(int) override { return -1; }
};

ExecutorEngine* g_engine = nullptr;

}  // namespace

ExecutorEngine& CurrentExecutorEngine() {
  static UnconfiguredEngine fallback;
  return g_engine != nullptr ? *g_engine : fallback;
}

void SetExecutorEngine(ExecutorEngine* engine) { g_engine = engine; }

}  // namespace ql::core
