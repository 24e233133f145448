/*
 * Connects the dispatcher's engine interface to the library's record functions. RecordEngine has
 * no data of its own: it passes each call on, converting types where the two sides differ, and the
 * cursor state comes in from the caller. CurrentExecutorEngine picks between this adapter and an
 * engine put in through SetExecutorEngine.
 */
#include "core/executor_engine.h"

#include "core/control_counters.h"
#include "core/error_state.h"
#include "core/flavour.h"
#include "core/record_ops.h"
#include "core/table_files.h"

namespace ql::core {
namespace {

// The record engine of this library, as the dispatcher calls it.
class RecordEngine final : public ExecutorEngine {
 public:
  // Clears the table so that one left by an earlier failure is not named in a later "index
  // damaged" message.
  void ClearLastEngineError() override { SetLastErrorTable(-1); }
  int StepKey(ClientCursorState& cursor, int table, int index, int how,
              std::span<std::uint8_t> record) override {
    // The full qualification is needed here and in the methods below that share a name with a
    // library function: inside the class the plain name finds the method itself, which would call
    // itself without end.
    return ::ql::core::StepKey(cursor, table, index, how, record);
  }
  int ExecRecordOp(ClientCursorState& cursor, int op, int table,
                   std::span<std::uint8_t> record) override {
    return ::ql::core::ExecRecordOp(cursor, op, table, record);
  }
  int FindKeyExact(ClientCursorState& cursor, int table, int index, const std::uint8_t* key,
                   std::span<std::uint8_t> record) override {
    return ::ql::core::FindKeyExact(cursor, table, index, key, record);
  }
  int SeekKey(ClientCursorState& cursor, int table, int index,
              const std::uint8_t* key) override {
    return ::ql::core::SeekKey(cursor, table, index, key);
  }
  int DeleteCurrentRecord(ClientCursorState& cursor, int table) override {
    return ::ql::core::DeleteCurrentRecord(cursor, table);
  }
  int CheckUpdate(ClientCursorState& cursor, int table, std::span<const std::uint8_t> before,
                  std::span<const std::uint8_t> after) override {
    return ::ql::core::CheckUpdate(cursor, table, before, after);
  }
  int TakeDocumentNumber(std::uint32_t& number) override {
    return ::ql::core::TakeDocumentNumber(number);
  }
  int TakeFileSequence(std::uint16_t& sequence) override {
    return ::ql::core::TakeFileSequence(sequence);
  }
  int LoadSessionCounters(std::uint32_t& open, std::uint32_t& peak) override {
    // The library counts in signed numbers, the interface in unsigned ones. Both outputs are
    // written even when the load fails, so the caller must look at the result before using them.
    std::int32_t o = 0, p = 0;
    const int result = ::ql::core::LoadSessionCounters(o, p);
    open = static_cast<std::uint32_t>(o);
    peak = static_cast<std::uint32_t>(p);
    return result;
  }
  int StoreSessionCounters(std::uint32_t open, std::uint32_t peak) override {
    // The cast keeps the "leave as it is" mark: 0xFFFFFFFF arrives in the library as -1.
    return ::ql::core::StoreSessionCounters(static_cast<std::int32_t>(open),
                                            static_cast<std::int32_t>(peak));
  }
  int CountSessionIn() override { return ::ql::core::CountSessionIn(); }
  int CountSessionOut() override { return ::ql::core::CountSessionOut(); }
  int OpenCheck(ClientCursorState& cursor, unsigned version, const char* databaseId) override {
    return CheckDatasetIdentity(cursor, version, databaseId);
  }
  int ReadRecordCount(int table, std::uint32_t& next) override {
    return ReadNextRecordNumber(table, next);
  }
  void OpenTableFiles(int table, int index) override { ::ql::core::OpenTableFiles(table, index); }
  void CloseAllTables() override { CloseAllTableFiles(); }
  void CloseTable(int table) override { CloseTableFiles(table); }
  int CreateTableFiles(int table) override {
    // The DOS utilities never re-create a table; the request fails instead of answering
    // success for files it did not make.
    if (IsDosBuild()) {
      SetLastErrorText("Tables are not re-created in the DOS utilities");
      return -1;
    }
    return ::ql::core::CreateTableFiles(table);
  }
};

// One setting for the whole program, not one per session; null stands for the built-in adapter.
ExecutorEngine* g_engine = nullptr;

}  // namespace

ExecutorEngine& CurrentExecutorEngine() {
  static RecordEngine engine;
  return g_engine != nullptr ? *g_engine : engine;
}

// Just the pointer is kept and nothing is deleted here, so the caller's engine must stay alive
// until another one or null is set.
void SetExecutorEngine(ExecutorEngine* engine) { g_engine = engine; }

}  // namespace ql::core
