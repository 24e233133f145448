// An executing-side engine for tests that passes every call on to another engine; a test
// derives from it and overrides only the calls it interferes with.
#pragma once

#include "core/executor_engine.h"

namespace ql::core::testing {

// Holds a reference to the inner engine and does not own it, so the inner engine must outlive this
// object. An override in a derived test sees calls made through this object; a call the inner
// engine makes on itself does not come back here.
class ForwardingEngine : public ExecutorEngine {
 public:
  explicit ForwardingEngine(ExecutorEngine& inner) : inner_(inner) {}

  void ClearLastEngineError() override { inner_.ClearLastEngineError(); }
  // The span is handed on as it is, so the inner engine writes the record straight into the
  // caller's buffer and its return code comes back unchanged.
  int StepKey(ClientCursorState& c, int t, int i, int how, std::span<std::uint8_t> r) override {
    return inner_.StepKey(c, t, i, how, r);
  }
  int ExecRecordOp(ClientCursorState& c, int op, int t, std::span<std::uint8_t> r) override {
    return inner_.ExecRecordOp(c, op, t, r);
  }
  int FindKeyExact(ClientCursorState& c, int t, int i, const std::uint8_t* k,
                   std::span<std::uint8_t> r) override {
    return inner_.FindKeyExact(c, t, i, k, r);
  }
  int SeekKey(ClientCursorState& c, int t, int i, const std::uint8_t* k) override {
    return inner_.SeekKey(c, t, i, k);
  }
  int DeleteCurrentRecord(ClientCursorState& c, int t) override {
    return inner_.DeleteCurrentRecord(c, t);
  }
  int CheckUpdate(ClientCursorState& c, int t, std::span<const std::uint8_t> b,
                  std::span<const std::uint8_t> a) override {
    return inner_.CheckUpdate(c, t, b, a);
  }
  // The inner engine fills the caller's variable by reference; an override that wants to alter the
  // number has to do so after forwarding.
  int TakeDocumentNumber(std::uint32_t& n) override { return inner_.TakeDocumentNumber(n); }
  int TakeFileSequence(std::uint16_t& s) override { return inner_.TakeFileSequence(s); }
  int LoadSessionCounters(std::uint32_t& o, std::uint32_t& p) override {
    return inner_.LoadSessionCounters(o, p);
  }
  int StoreSessionCounters(std::uint32_t o, std::uint32_t p) override {
    return inner_.StoreSessionCounters(o, p);
  }
  int CountSessionIn() override { return inner_.CountSessionIn(); }
  int CountSessionOut() override { return inner_.CountSessionOut(); }
  int OpenCheck(ClientCursorState& c, unsigned v, const char* id) override {
    return inner_.OpenCheck(c, v, id);
  }
  int ReadRecordCount(int t, std::uint32_t& n) override { return inner_.ReadRecordCount(t, n); }
  void OpenTableFiles(int t, int i) override { inner_.OpenTableFiles(t, i); }
  void CloseAllTables() override { inner_.CloseAllTables(); }
  void CloseTable(int t) override { inner_.CloseTable(t); }
  int CreateTableFiles(int t) override { return inner_.CreateTableFiles(t); }

 protected:
  // Protected so that a derived test can still reach the real engine from within its own override,
  // before or after it interferes.
  ExecutorEngine& inner_;
};

}  // namespace ql::core::testing
