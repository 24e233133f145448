// A fresh session on an empty dataset (every table created, CONTROL record 1 with database id
// ABC and format 400) in the directory C:\DATA of a temporary drive, with the recording hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/program_id.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/recording_hooks.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/session_globals.h"
#include "core/table_files.h"
#include "platform/dosfs/tests/temp_drive.h"

namespace ql::core::testing {

// Members are destroyed in reverse order, so the session goes before the temporary drive that
// holds its files.
class DatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SwitchSession(&session_);
    std::vector<std::uint8_t> image(ContextSize(), 0);
    CreateContext(image);
    // Writing this empty file makes the host directory behind C:\DATA, which has to exist before
    // the tables are created in it.
    drive_.WriteHostFile("data/.keep", "");
    RequestState& state = CurrentRequestState();
    state.dataDirectory = "C:\\DATA\\";
    for (int t = 0; t < kTableCount; ++t) ASSERT_EQ(0, CreateTableFiles(t));
    std::vector<std::uint8_t> control(RecordLength(kControl), 0);
    PutFieldNumber(control, 170, 400);
    PutFieldText(control, 171, "ABC");
    // The record is filled in its shown form and turned into the stored form here, before it is
    // written.
    DelocaliseRecord(kControl, control);
    state.cursor.EnsureSavedKeyBlock();
    // Operation 5 adds the record. It needs the CONTROL files that the loop above created.
    ASSERT_EQ(0, ExecRecordOp(state.cursor, 5, kControl, control));
    CloseAllTableFiles();
    // The files are closed first, then the whole state is replaced, which also drops the data
    // directory set above.
    state = RequestState{};
    recording::Reset();
    SetProgramId(0);
  }
  // Files are closed and the state is cleared while this session is still the current one; only
  // then does the previous session come back.
  void TearDown() override {
    CloseAllTableFiles();
    CurrentRequestState() = RequestState{};
    FreeContext();
    SwitchSession(previous_);
    SetProgramId(0);
    recording::Reset();
  }

  void SetConnectString(const std::string& text) { SetContextText(kCtxConnectString, text); }
  std::string HostFile(const std::string& name) const { return drive_.ReadHostFile(name); }
  void WriteHostFile(const std::string& name, const std::string& bytes) {
    drive_.WriteHostFile(name, bytes);
  }
  // The error boxes shown, as "mode:text".
  static std::vector<std::string> Boxes() {
    // Argument 0 of a recorded call is the text and argument 1 the mode, so ("Full", "2") becomes
    // "2:Full".
    std::vector<std::string> out;
    for (const auto& call : recording::CallsOf("ShowErrorBox"))
      out.push_back(call.args.at(1) + ":" + call.args.at(0));
    return out;
  }

  static std::vector<std::uint8_t> Blank(int t) { return std::vector<std::uint8_t>(RecordLength(t)); }

 private:
  dosfs::testing::TempDrive drive_;
  SessionGlobals session_;
  SessionGlobals* previous_ = nullptr;
};

}  // namespace ql::core::testing
