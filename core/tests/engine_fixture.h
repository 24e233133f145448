// A fresh session on an empty dataset directory (a temporary drive C:) for the record engine
// tests, with record helpers for the tables they use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/data_dictionary.h"
#include "core/file_handle_list.h"
#include "core/flavour.h"
#include "core/record_fields.h"
#include "core/record_ops.h"
#include "core/request_state.h"
#include "core/session_globals.h"
#include "core/table_files.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::core::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SwitchSession(&session_);
    CurrentRequestState().dataDirectory = "C:\\";
  }
  void TearDown() override {
    CloseAllTableFiles();
    SwitchSession(previous_);
    SetFlavour(BuildKind::Windows);
  }

  ClientCursorState& cursor() { return CurrentRequestState().cursor; }
  std::string HostFile(const std::string& name) const { return drive_.ReadHostFile(name); }
  // The bytes of each file, to compare what an operation left with what was there before.
  std::vector<std::string> HostFiles(const std::vector<std::string>& names) const {
    std::vector<std::string> bytes;
    for (const std::string& name : names) bytes.push_back(HostFile(name));
    return bytes;
  }
  const std::filesystem::path& root() const { return drive_.root(); }

  static std::vector<std::uint8_t> Blank(int t) { return std::vector<std::uint8_t>(RecordLength(t)); }
  // A STORE record keyed by its number.
  static std::vector<std::uint8_t> StoreRecord(std::uint32_t key, const char* text = "") {
    auto r = Blank(kStore);
    PutFieldNumber(r, 287, key);
    PutFieldText(r, 288, text);
    return r;
  }
  // A USERS record: key 1 the user id (unique), key 2 the name (duplicates allowed).
  static std::vector<std::uint8_t> UserRecord(const char* id, const char* name) {
    auto r = Blank(kUsers);
    PutFieldText(r, 55, id);
    PutFieldText(r, 56, name);
    return r;
  }
  int Add(int t, std::vector<std::uint8_t> record) { return ExecRecordOp(cursor(), 5, t, record); }

 private:
  // Destroyed after the drive: later tests in this process see the environment again.
  struct ReloadAfterDrive {
    ~ReloadAfterDrive() { dosfs::ReloadEnvironment(); }
  } reload_;
  dosfs::testing::TempDrive drive_;
  SessionGlobals session_;
  SessionGlobals* previous_ = nullptr;
};

}  // namespace ql::core::testing
