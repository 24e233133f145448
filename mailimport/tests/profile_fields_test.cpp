// The profile's fields by name: which a caller may use, how values are stored by type, and
// the checks of codes and security lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/record_fields.h"
#include "dos/session_table.h"
#include "mailimport/code_checks.h"
#include "mailimport/document_insert.h"
#include "mailimport/profile_fields.h"
#include "mailimport/tests/import_fixture.h"
#include "mailutil/control_record.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"

namespace ql::mailimport::testing {
namespace {

using mailutil::kResultFail;
using mailutil::kResultOk;

// Gives the tests a log stream in a scratch file, so that the exact message of a refusal can be
// compared as well as its result.
class ProfileFields : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    OpenImportDataset();
    log_ = mailutil::Stream::Open("Q:\\LOG.TXT", "wb");
    ASSERT_TRUE(log_);
  }
  // What was logged since the last call.
  std::string Logged() {
    // Closing writes out what is still buffered before the file is read. Opening again with "wb"
    // empties it, so the next call returns only newer messages.
    log_->Close();
    const std::string text = ReadFile("log.txt");
    log_ = mailutil::Stream::Open("Q:\\LOG.TXT", "wb");
    return text;
  }
  std::unique_ptr<mailutil::Stream> log_;
};

// A field's value as the tests compare it: numbers and dates as decimal numbers.
std::string FieldAsText(const std::vector<std::uint8_t>& profile, int field) {
  // Dates and both number types are read as numbers, since their stored bytes are not text; the
  // other types are read as text.
  const char type = core::FieldType(field);
  if (type == 'D' || type == 'n' || type == 'N') return std::to_string(core::GetFieldNumber(profile, field));
  return core::GetFieldText(profile, field);
}

// DocNum shows the mask at work: its entry has bit 1, so the mail's mask 7 shares a bit and
// refuses it, while mask 4 shares none and finds it at 35. The messages repeat the name as the
// caller wrote it.
TEST_F(ProfileFields, NamesMatchInAnyCaseAndTheMailMaySetNoneOfTheClosedFields) {
  struct Case {
    const char* name;
    std::uint16_t mask;
    int index;
    const char* logged;
  } cases[] = {
      {"CUSTOM05", kMailDirectiveMask, 17, ""},
      {"custom01", kMailDirectiveMask, 13, ""},
      {"Status", kMailDirectiveMask, 10, ""},
      {"InUse", kMailDirectiveMask, -1, "InUse is not a valid field for this utility.\n"},
      {"location", kMailDirectiveMask, -1, "location is not a valid field for this utility.\n"},
      {"DocNum", kMailDirectiveMask, -1, "DocNum is not a valid field for this utility.\n"},
      {"DocNum", 4, 35, ""},
      {"colour", 4, -1, "colour is not a valid field name.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindField(c.name, c.mask, log_.get()), c.index);
    EXPECT_EQ(Logged(), c.logged);
  }
  // Looks up each table entry by its own name with mask 4. A total of 37 shows that no entry
  // carries that bit; an entry added to the table changes the number.
  int open = 0;
  for (const ProfileField& field : ProfileFieldTable()) open += FindField(field.name, 4, nullptr) >= 0;
  EXPECT_EQ(open, 37);
}

// A refused value must leave the starting value in place, so "stored" is then what the loop put
// there: I, NOTE, PUBLIC or the date 2 January 1996. Cuts show the sizes: 80 letters of name
// become 70, 12 of custom02 become 10, and "archived" becomes A. The messages quote codes already
// upper-cased. In a security list the suffix -V goes with a user (JOE-V) but not with a group
// (STAFF-V), and the list of 66 characters is refused as a whole.
TEST_F(ProfileFields, ValuesAreStoredByTypeAndRefusedValuesLeaveTheFieldAsItWas) {
  struct Case {
    const char* name;
    std::string value;
    int result;
    int field;
    std::string stored;
    std::string logged;
  } cases[] = {
      {"status", "A", kResultOk, 31, "A", ""},
      {"status", "archived", kResultOk, 31, "A", ""},
      {"status", "E", kResultFail, 31, "I", "Status (E) is not valid.\n"},
      {"status", "x", kResultFail, 31, "I", "Status (X) is not valid.\n"},
      {"type", "memo", kResultOk, 5, "MEMO", ""},
      {"type", "nosuch", kResultFail, 5, "NOTE", "Document Type (NOSUCH) is not valid.\n"},
      {"author", "joe", kResultOk, 3, "JOE", ""},
      {"revisor", "joe.bloggs", kResultFail, 29, "", "User code (JOE.BLOGGS) is not valid.\n"},
      {"application", "nosuch", kResultFail, 6, "", "Application code (NOSUCH) is not valid.\n"},
      {"name", std::string(80, 'n'), kResultOk, 9, std::string(70, 'n'), ""},
      {"datecreated", "07-Mar-95", kResultOk, 26, std::to_string(core::PackDate(1995, 3, 7)), ""},
      {"datecreated", "31/13/95", kResultFail, 26, std::to_string(core::PackDate(1996, 1, 2)),
       "Invalid Date Format.  [31/13/95]\n"},
      {"custom02", "abcdefghijkl", kResultOk, 11, "ABCDEFGHIJ", ""},
      {"custom03", "14-Feb-96", kResultOk, 12, std::to_string(core::PackDate(1996, 2, 14)), ""},
      {"security", "STAFF JOE-V PUBLIC", kResultOk, 4, "STAFF JOE-V PUBLIC", ""},
      {"security", "STAFF-V", kResultFail, 4, "PUBLIC",
       "Code (STAFF) in security field is not a valid user code.\n"},
      {"security", std::string(30, 'J') + " " + std::string(35, 'K'), kResultFail, 4, "PUBLIC",
       "Security code (" + std::string(30, 'J') + " " + std::string(35, 'K') + ") is not valid.\n"},
      {"security", "STAFF NOBODY", kResultFail, 4, "PUBLIC",
       "Code (NOBODY) in security field is not a valid user code or security group.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    std::vector<std::uint8_t> profile(kProfileSize, 0);
    // Values that differ from those being stored, so that a refused value written by mistake would
    // show.
    core::PutFieldText(profile, 31, "I");
    core::PutFieldText(profile, 5, "NOTE");
    core::PutFieldText(profile, 4, "PUBLIC");
    core::PutFieldNumber(profile, 26, core::PackDate(1996, 1, 2));
    // Looked up with the mail's mask, so the cases also show that a directive may set these
    // fields.
    const int index = FindField(c.name, kMailDirectiveMask, nullptr);
    // Stops here on -1, which is no entry that PackField could be given.
    ASSERT_GE(index, 0);
    EXPECT_EQ(PackField(profile, index, c.value, log_.get()), c.result);
    EXPECT_EQ(FieldAsText(profile, c.field), c.stored);
    EXPECT_EQ(Logged(), c.logged);
  }
}

// Runs the same check under two datasets. In the fixture's own, a user and a group may stand
// together in a list; in GROUPS, created without the fixture's settings, only a single group or a
// security word passes.
TEST_F(ProfileFields, WhereUsersCannotBeListedTheSecurityIsOneGroupOrASecurityWord) {
  EXPECT_EQ(ValidateSecurityList("JOE STAFF", nullptr), kResultOk);
  // An empty list is refused, which is why a caller with an optional security code has to test for
  // empty first.
  EXPECT_EQ(ValidateSecurityList("", log_.get()), kResultFail);
  EXPECT_EQ(Logged(), "Security code () is not valid.\n");
  dos::CloseSession();
  // The control record belongs to the dataset just closed. It is dropped as well, so that the
  // checks below go by the settings of GROUPS.
  mailutil::FreeControlRecord();

  testsupport::ChildOptions create;
  create.args = {std::string(QL_BIN_DIR) + "/qldataset", "create", "Q:\\GROUPS", "--id", "GROUPS1"};
  create.environment = {"QL_DRIVES=C=/;Q=" + HostPath("")};
  ASSERT_EQ(testsupport::RunChild(create, 20000).exitCode, 0);
  AddWithTool("GROUPS", "SECURITY", {"121=STAFF"});
  // JOE is a real user here too, so his refusal below comes from the dataset's settings and not
  // from an unknown code.
  AddWithTool("GROUPS", "USERS", {"55=JOE"});
  ASSERT_EQ(Open("Q:\\GROUPS:GROUPS1"), 0) << ErrorText();
  EXPECT_EQ(ValidateSecurityList("STAFF", nullptr), kResultOk);
  // No such group was added: the word is accepted for itself.
  EXPECT_EQ(ValidateSecurityList("SEMIPRIV", nullptr), kResultOk);
  EXPECT_EQ(ValidateSecurityList("JOE", log_.get()), kResultFail);
  EXPECT_EQ(Logged(), "Security code (JOE) is not valid.\n");
}

}  // namespace
}  // namespace ql::mailimport::testing
