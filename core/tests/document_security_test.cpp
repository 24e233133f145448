// The access rule of a document's security list against the session's user, groups and
// exemption and the dataset's security mode.
#include "core/document_security.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/tests/english_words.h"

namespace ql::core {
namespace {

// One row of the table: the document's fields, the session's exemption, the dataset's mode and the
// access that must result.
struct Case {
  const char* name;
  const char* security;  // field 4
  char mode;             // CONTROL field 169: N none, B basic, E list ("Entries")
  const char* author;
  bool exempt;
  int expected;
  // The default is someone other than JOE, so the creator grants access only in the rows that name
  // JOE here.
  const char* creator = "CARL";  // field 27
};

// The user is JOE, member of SALES with the full-access letter R and of AUDIT with V.
const Case kCases[] = {
    {"exempt", "PRIVATE", 'B', "ANN", true, kFullAccess},
    {"blank", "   ", 'B', "ANN", false, kFullAccess},
    {"no_document_security", "PRIVATE", 'N', "ANN", false, kFullAccess},
    {"public", "PUBLIC", 'E', "ANN", false, kFullAccess},
    {"private_to_others", "PRIVATE", 'B', "ANN", false, kNoAccess},
    {"private_to_author", "PRIVATE", 'B', "JOE", false, kFullAccess},
    {"semiprivate_to_others", "SEMIPRIV", 'B', "ANN", false, kViewOnly},
    {"semiprivate_to_author", "SEMIPRIV", 'B', "joe", false, kFullAccess},
    {"listed_user", "PRIVATE ANN JOE", 'E', "ANN", false, kFullAccess},
    {"listed_user_view_only", "PRIVATE ANN JOE-V", 'E', "ANN", false, kViewOnly},
    {"listed_group_full", "PRIVATE SALES", 'E', "ANN", false, kFullAccess},
    {"listed_group_view", "PRIVATE AUDIT", 'E', "ANN", false, kViewOnly},
    {"not_listed", "PRIVATE ANN BOB-V", 'E', "ANN", false, kNoAccess},
    {"names_outside_list_mode", "PRIVATE JOE", 'B', "ANN", false, kNoAccess},
    {"list_ending_semiprivate", "ANN SEMIPRIV", 'E', "ANN", false, kViewOnly},
    {"private_to_creator", "PRIVATE", 'B', "ANN", false, kFullAccess, "JOE"},
    {"semiprivate_to_creator", "SEMIPRIV", 'B', "ANN", false, kFullAccess, "JOE"},
    {"list_ending_private_to_author", "ANN PRIVATE", 'E', "JOE", false, kFullAccess},
    {"list_ending_private_to_others", "ANN PRIVATE", 'E', "ANN", false, kNoAccess},
};

// Sets up the user and groups shared by the rows; the test body adds what differs from row to row.
// The localised words must be in place because the list keywords, such as PRIVATE, are among them.
class DocumentSecurity : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> image(ContextSize(), 0);
    CreateContext(image);
    SetContextText(kCtxUserId, "JOE");
    std::vector<std::uint8_t> groups(ContextItemSize(kCtxUserGroups), 0);
    // A group entry has 9 bytes: a name of 8, padded with blanks or with zeros, and then the
    // access letter. The two entries use one kind of padding each, so both are covered.
    std::memcpy(groups.data(), "SALES   R", 9);
    std::memcpy(groups.data() + 9, "AUDIT\0\0\0V", 9);
    SetContextItem(kCtxUserGroups, groups);
    SetContextWord(kCtxUserGroupCount, 2);
  }
  void TearDown() override {
    FreeContext();
    // The mode is written into the request state, which outlives this test, so it is cleared for
    // the next one.
    CurrentRequestState().controlRecord.fill(0);
  }
  testing::ScopedWords words_;
};

TEST_P(DocumentSecurity, GivesTheAccessOfTheList) {
  const Case& c = GetParam();
  const std::uint8_t exempt = c.exempt ? 'Y' : 'N';
  SetContextItem(kCtxSecurityExempt, std::span(&exempt, 1));
  // The mode is read from the control record held in the request state, so no dataset files are
  // needed.
  PutFieldText(CurrentRequestState().controlRecord, 169, std::string(1, c.mode));
  std::vector<std::uint8_t> profile(RecordLength(kProfiles), 0);
  PutFieldText(profile, 4, c.security);
  PutFieldText(profile, 3, c.author);
  PutFieldText(profile, 27, c.creator);
  EXPECT_EQ(CheckDocumentSecurity(profile), c.expected);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentSecurity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// No context is created here, and without one even a PRIVATE document with no author gives full
// access.
TEST(DocumentSecurityWithoutSession, EveryDocumentIsOpen) {
  std::vector<std::uint8_t> profile(RecordLength(kProfiles), 0);
  PutFieldText(profile, 4, "PRIVATE");
  EXPECT_EQ(CheckDocumentSecurity(profile), kFullAccess);
}

}  // namespace
}  // namespace ql::core
