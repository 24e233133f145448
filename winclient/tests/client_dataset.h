// A client test on an empty dataset (every table, CONTROL record 1 with database id ABC,
// format 400 and the security mode asked for) in C:\DATA of a temporary drive, opened through
// open_connection for the user ADMIN.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_files.h"
#include "core/table_operations.h"
#include "platform/dosfs/tests/temp_drive.h"
#include "winclient/tests/client_test_support.h"

namespace ql::winclient::testing {

class ClientDatasetTest : public ClientTest {
 protected:
  using Fields = std::vector<std::pair<int, std::string>>;

  void SetUp() override {
    ClientTest::SetUp();
    drive_ = std::make_unique<dosfs::testing::TempDrive>();
    drive_->WriteHostFile("data/.keep", "");
    core::RequestState& state = core::CurrentRequestState();
    state.dataDirectory = "C:\\DATA\\";
    for (int t = 0; t < core::kTableCount; ++t) ASSERT_EQ(0, core::CreateTableFiles(t));
    std::vector<std::uint8_t> control(core::RecordLength(core::kControl), 0);
    core::PutFieldNumber(control, 170, 400);
    core::PutFieldText(control, 171, "ABC");
    core::PutFieldText(control, 169, SecurityMode());
    core::DelocaliseRecord(core::kControl, control);
    state.cursor.EnsureSavedKeyBlock();
    ASSERT_EQ(0, core::ExecRecordOp(state.cursor, 5, core::kControl, control));
    core::CloseAllTableFiles();
    // The shared counters behind the control record: the next document number is 1.
    std::string counters = drive_->ReadHostFile("data/control.dat");
    counters.resize(std::max<std::size_t>(counters.size(), 514), '\0');
    counters[500] = 1;
    drive_->WriteHostFile("data/control.dat", counters);
    state = core::RequestState{};
    core::SetContextText(core::kCtxConnectString, "C:\\DATA:ABC");
    core::SetContextText(core::kCtxUserId, "ADMIN");
    ASSERT_EQ(core::open_connection(), 0);
  }
  void TearDown() override {
    core::close_connection();
    core::CloseAllTableFiles();
    core::CurrentRequestState() = core::RequestState{};
    drive_.reset();
    ClientTest::TearDown();
  }

  // The stored security mode letter of the CONTROL record ("E" lists, "B" a group, "N" none).
  virtual std::string SecurityMode() const { return "N"; }

  // Adds a record of display-form text fields and numbers (a number field takes the decimal).
  static void Add(int table, const Fields& fields) {
    std::vector<std::uint8_t> record(core::RecordLength(table), 0);
    for (const auto& [field, value] : fields) {
      if (core::IsTextType(core::FieldType(field))) core::PutFieldText(record, field, value);
      else core::PutFieldNumber(record, field, static_cast<std::uint32_t>(std::stoul(value)));
    }
    ASSERT_EQ(core::AddTableRecord(table, record), 0) << core::TableName(table);
  }

 private:
  std::unique_ptr<dosfs::testing::TempDrive> drive_;
};

}  // namespace ql::winclient::testing
