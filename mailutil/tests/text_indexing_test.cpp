// Text-indexing requests: a profile's indexed date and its REQUESTS entry follow its type,
// application and status.
#include <gtest/gtest.h>

#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/dataset_records.h"
#include "mailutil/dates.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"
#include "mailutil/text_indexing.h"
#include "platform/clock/clock.h"

namespace ql::mailutil::testing {
namespace {

// The four documents cover the cases: 1 has an indexed type and no date yet, 2 a type that is not
// indexed but an old date, 3 the same with status E, and 4 a type missing from DOCTYPES.
class TextIndexing : public MailutilTest {
 protected:
  void SetUp() override {
    MailutilTest::SetUp();
    // The clock is frozen so that the date stamped into a profile can be compared exactly.
    clock::Freeze(794534400);  // 7 March 1995, noon UTC
    dataPath_ = MakeDataset("DATA", "DATA1");
    AddWithTool("DATA", "DOCTYPES", {"98=MEMO", "103=Y"});
    AddWithTool("DATA", "DOCTYPES", {"98=DRAFT", "103=N"});
    AddWithTool("DATA", "APPLICAT", {"87=WP", "97=Y"});
    AddWithTool("DATA", "PROFILES", {"1=1", "5=MEMO", "6=WP", "31=I"});
    AddWithTool("DATA", "PROFILES", {"1=2", "5=DRAFT", "6=WP", "31=I", "34=19950101"});
    AddWithTool("DATA", "PROFILES", {"1=3", "5=DRAFT", "6=WP", "31=E", "34=19950101"});
    AddWithTool("DATA", "PROFILES", {"1=4", "5=GONE", "6=WP", "31=I"});
    ASSERT_EQ(Open(dataPath_), 0) << ErrorText();
  }
  void TearDown() override {
    MailutilTest::TearDown();
    // Thawing comes after the base class has cleaned up, and keeps the frozen time from reaching
    // later tests in this process.
    clock::Thaw();
  }
  std::vector<std::uint8_t> Profile(std::uint32_t document) {
    // The buffer must have the full record length before the read fills it.
    std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
    // This has to be EXPECT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(ReadProfile(document, profile, nullptr), kResultOk);
    return profile;
  }
  // The document numbers of the REQUESTS entries.
  std::vector<std::string> QueuedDocuments() {
    std::vector<std::string> documents;
    const std::string dump = DumpWithTool("DATA", "REQUESTS");
    // Field 252 holds the document number, and the value runs to the next tab or line end:
    // "252=12" before a tab gives "12". Moving on by four steps past the mark, so that the same
    // one is not found again.
    for (std::size_t at = 0; (at = dump.find("252=", at)) != std::string::npos; at += 4)
      documents.push_back(dump.substr(at + 4, dump.find_first_of("\t\n", at) - at - 4));
    return documents;
  }
  std::string dataPath_;
};

TEST_F(TextIndexing, AnIndexedTypeQueuesTheTextAndAnotherOneQueuesItsRemoval) {
  auto memo = Profile(1);
  EXPECT_EQ(QueueTextIndexing(memo, kIndexAddOrRemove, nullptr), kResultOk);
  // The caller's buffer is checked first, then the stored record, since the call has to update
  // both.
  EXPECT_EQ(core::GetFieldNumber(memo, profile_field::kIndexedDate), MakePackedDate(3, 7, 1995));
  EXPECT_EQ(core::GetFieldNumber(Profile(1), profile_field::kIndexedDate), MakePackedDate(3, 7, 1995))
      << "the profile was written";
  auto draft = Profile(2);
  EXPECT_EQ(QueueTextIndexing(draft, kIndexAddOnly, nullptr), kResultOk);
  EXPECT_NE(core::GetFieldNumber(Profile(2), profile_field::kIndexedDate), 0u) << "mode 1 never removes";
  // The same document in the other mode loses its date, which shows that the mode decided and not
  // the type alone.
  EXPECT_EQ(QueueTextIndexing(draft, kIndexAddOrRemove, nullptr), kResultOk);
  EXPECT_EQ(core::GetFieldNumber(Profile(2), profile_field::kIndexedDate), 0u);
  auto external = Profile(3);
  EXPECT_EQ(QueueTextIndexing(external, kIndexAddOrRemove, nullptr), kResultOk);
  EXPECT_NE(core::GetFieldNumber(Profile(3), profile_field::kIndexedDate), 0u) << "External keeps its date";

  // Document 2 appears once although it was passed twice: the first call queued nothing. Document
  // 3 is absent, so status E brings no removal entry either.
  EXPECT_EQ(QueuedDocuments(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TextIndexing, AMissingTypeIsLoggedAndAChangedProfileIsNotOverwritten) {
  auto log = Stream::Open("Q:\\INDEX.LOG", "w");
  auto gone = Profile(4);
  EXPECT_NE(QueueTextIndexing(gone, kIndexAddOrRemove, log.get()), kResultOk);
  // This copy is read before the record is changed below, so it no longer matches what is stored
  // when it is passed on.
  auto stale = Profile(1);
  auto current = Profile(1);
  auto changed = current;
  core::PutFieldText(changed, profile_field::kName, "changed elsewhere");
  // The update takes the record as it was and as it shall be. It must succeed, or there would be
  // no conflict to test.
  ASSERT_EQ(dos::ApiUpdateRecord(core::kProfiles, current, changed), 0);
  EXPECT_NE(QueueTextIndexing(stale, kIndexAddOrRemove, log.get()), kResultOk);
  EXPECT_EQ(core::GetFieldNumber(stale, profile_field::kIndexedDate), 0u) << "the caller's profile is left as it was";
  log->Close();
  const std::string text = ReadFile("index.log");
  EXPECT_EQ(text.rfind("Document Type GONE not found; document 4 not indexed.\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("Error trying to update document 1\r\n  Error: (-1, -110) "), std::string::npos) << text;
  // Neither failure may leave an entry behind, or text would be queued for a profile that was not
  // updated.
  EXPECT_TRUE(QueuedDocuments().empty());
}

}  // namespace
}  // namespace ql::mailutil::testing
