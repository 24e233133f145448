// What the dispatcher asks of the record engine on the executing side. The dispatcher works
// through this one interface so that it does not depend on how the engine keeps its files;
// the engine's adapter (executor_engine.cpp) is what a program runs, tests may put in their own.
//
// Record operations take the executing side's cursor state: the engine reads the cursor of
// (table, index) and the table's current record from it and leaves the moved ones there.
// Every operation answers 0 or -1 with the engine code in the error number, unless noted.
#pragma once

#include <cstdint>
#include <span>

#include "core/request_state.h"

namespace ql::core {

class ExecutorEngine {
 public:
  virtual ~ExecutorEngine() = default;

  virtual void ClearLastEngineError() {}
  // how: 1 first, 2 last, 3 next, 4 previous; the record of the key lands in `record`.
  virtual int StepKey(ClientCursorState& cursor, int table, int index, int how,
                      std::span<std::uint8_t> record) = 0;
  // op: 5 add, 6 update, 7 reread, 8 next physical.
  virtual int ExecRecordOp(ClientCursorState& cursor, int op, int table,
                           std::span<std::uint8_t> record) = 0;
  virtual int FindKeyExact(ClientCursorState& cursor, int table, int index,
                           const std::uint8_t* key, std::span<std::uint8_t> record) = 0;
  // 0 when an equal key exists, else -1 (-101); the cursor stands at the first key >= key.
  virtual int SeekKey(ClientCursorState& cursor, int table, int index,
                      const std::uint8_t* key) = 0;
  virtual int DeleteCurrentRecord(ClientCursorState& cursor, int table) = 0;
  // -1 with -110 when the stored record differs from `before`.
  virtual int CheckUpdate(ClientCursorState& cursor, int table,
                          std::span<const std::uint8_t> before,
                          std::span<const std::uint8_t> after) = 0;

  virtual int TakeDocumentNumber(std::uint32_t& number) = 0;
  virtual int TakeFileSequence(std::uint16_t& sequence) = 0;
  virtual int LoadSessionCounters(std::uint32_t& open, std::uint32_t& peak) = 0;
  // -1 (all bits set) leaves a counter as it is.
  virtual int StoreSessionCounters(std::uint32_t open, std::uint32_t peak) = 0;
  // -1 while the count is negative (the dataset is closed to other programs).
  virtual int CountSessionIn() = 0;
  virtual int CountSessionOut() = 0;
  // 400 when the dataset is of a usable format and its id is `databaseId`, else -1.
  virtual int OpenCheck(ClientCursorState& cursor, unsigned version, const char* databaseId) = 0;
  // The table's next-record number from its .dat header.
  virtual int ReadRecordCount(int table, std::uint32_t& next) = 0;
  // index > 0 that index file too, -1 all of them, 0 none.
  virtual void OpenTableFiles(int table, int index) = 0;
  virtual void CloseAllTables() = 0;
  virtual void CloseTable(int table) = 0;
  virtual int CreateTableFiles(int table) = 0;
};

// The engine the dispatcher uses: the one set last, else the record engine's adapter.
ExecutorEngine& CurrentExecutorEngine();
// Null puts the record engine's adapter back.
void SetExecutorEngine(ExecutorEngine* engine);

}  // namespace ql::core
