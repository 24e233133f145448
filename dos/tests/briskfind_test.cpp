// The Briskfind search through its entry: the query language over the profiles' words, its
// errors, the held result and the security filter.
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/error_state.h"
#include "core/flavour.h"
#include "core/guarded_allocator.h"
#include "core/session_context.h"
#include "core/data_dictionary.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/briskfind_query.h"
#include "dos/session_table.h"
#include "dos/tests/dos_fixture.h"
#include "fulltext/held_sets.h"
#include "fulltext/posted_words.h"

namespace ql::dos::testing {
namespace {

using Hits = std::vector<std::uint32_t>;

constexpr int kAuthor = 3;
constexpr int kSecurity = 4;
constexpr int kName = 9;
constexpr int kCreated = 26;
constexpr int kCreator = 27;
constexpr int kUserId = 55;
constexpr int kExemptLetter = 61;
constexpr int kSecurityMode = 169;

struct Found {
  int result = 0;
  Hits hits;
  int filtered = -1;
};

class BriskfindTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    path_ = MakeDataset("A", "DOCA");
    ASSERT_EQ(Open(path_), 0);
  }

  static void AddProfile(std::uint32_t number, const std::string& name,
                         const std::string& security = "PUBLIC", const std::string& author = "ANN",
                         std::uint32_t created = 0) {
    Record profile = MakeRecord(core::kProfiles, {{kName, name}, {kSecurity, security},
                                                  {kAuthor, author}, {kCreator, author}});
    core::PutFieldNumber(profile, 1, number);
    core::PutFieldNumber(profile, kCreated, created);
    ASSERT_EQ(ApiAddRecord(core::kProfiles, profile), 0) << ErrorText();
  }

  static void AddUser(const std::string& user, const std::vector<std::string>& groups) {
    Record record = MakeRecord(core::kUsers, {{kUserId, user}, {kExemptLetter, "N"}});
    ASSERT_EQ(ApiAddRecord(core::kUsers, record), 0);
    for (const std::string& group : groups) {
      Record member = MakeRecord(core::kSecUser, {{125, group}, {126, user}, {127, "Y"}});
      ASSERT_EQ(ApiAddRecord(core::kSecUser, member), 0);
    }
  }

  // Searches and frees the result.
  static Found Search(const std::string& query, std::uint32_t limit = 16300) {
    Found found;
    const std::uint32_t* hits = nullptr;
    std::uint32_t count = 0;
    found.result = ApiBriskfindSearch(query, &hits, limit, &count, &found.filtered);
    if (hits != nullptr) {
      found.hits.assign(hits, hits + count);
      EXPECT_EQ(ApiFreeSearch(hits), 0);
    }
    return found;
  }

  std::string path_;
};

TEST_F(BriskfindTest, OperatorsGroupsWildcardsAndFieldsSelectTheDocumentsTheyName) {
  AddProfile(1, "budget report alpha");
  AddProfile(2, "budget forecast");
  AddProfile(3, "annual report", "PUBLIC", "BUDGET");
  AddProfile(4, "travel expenses");
  AddProfile(5, "budget travel");
  AddProfile(6, "abcdefghijklmnopqrst");
  AddProfile(7, "Stra\xDF" "e");
  AddProfile(8, "memo", "PRIVATE QRSTUVWXYZABCDEFGH");

  const struct {
    const char* query;
    Hits hits;
  } cases[] = {
      {"budget", {1, 2, 3, 5}},  // the author of 3 is BUDGET: any field
      {"budget report", {1, 3}},
      {"budget AND report", {1, 3}},
      {"budget \x7f report", {1, 3}},
      {"budget | forecast", {1, 2, 3, 5}},
      {"forecast or travel", {2, 4, 5}},
      {"budget ~ report", {2, 5}},
      {"budget NOT report", {2, 5}},
      // One precedence, grouped to the right: travel OR (budget AND report).
      {"travel | budget report", {1, 3, 4, 5}},
      {"(travel | budget) report", {1, 3}},
      {"bu* tra*", {5}},
      {"b?dget", {1, 2, 3, 5}},
      // A quoted text that is no date is searched as its words.
      {"\"annual report\"", {3}},
      // Read again as the right side of an AND, each keeps its own quotes.
      {"budget \"travel\" \"budget\"", {5}},
      {"the budget", {1, 2, 3, 5}},
      // Field prefixes: section 2 is the name, 3 the author.
      {"2=budget", {1, 2, 5}},
      {"3=budget", {3}},
      {"2=(budget report)", {1}},
      {"2= (report) budget", {1, 3}},
      {"9=budget", {}},
      {"12=qrstuvwxyzabcdefgh", {8}},
      // A field of five digits makes a term longer than any word: cut, it would name field 12.
      {"12345=qrstuvwxyzabcdefgh", {}},
      // A long word is searched by its first 17 index characters.
      {"abcdefghijklmnopqxyz", {6}},
      {"strasse", {7}},
      {"stra\xDF" "e", {7}},
      {"nothing", {}},
      {"nothing budget", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const Found found = Search(c.query);
    EXPECT_EQ(found.result, 0) << c.query << ": " << ErrorText();
    EXPECT_EQ(found.hits, c.hits) << c.query;
    EXPECT_EQ(found.filtered, 1) << c.query;
  }
}

TEST_F(BriskfindTest, AQuotedDateIsOneDateTerm) {
  AddProfile(1, "minutes", "PUBLIC", "ANN", core::PackDate(1995, 3, 14));
  AddProfile(2, "minutes", "PUBLIC", "ANN", core::PackDate(1995, 3, 15));
  AddProfile(3, "minutes", "PUBLIC", "ANN", core::PackDate(1996, 3, 14));
  // The dataset's date order: day, month, year.
  EXPECT_EQ(Search("\"14-03-95\"").hits, Hits({1}));
  EXPECT_EQ(Search("\"14 March 1995\"").hits, Hits({1}));
  EXPECT_EQ(Search("7=\"14.3.95\" minutes").hits, Hits({1}));
  // A quoted text before a date does not take the date's quote as its own.
  EXPECT_EQ(Search("minutes \"minutes\" \"14-03-95\"").hits, Hits({1}));
  EXPECT_EQ(Search("8=\"14-03-95\"").hits, Hits({}));
  // A "*" day is any day of the month.
  EXPECT_EQ(Search("\"*-03-95\"").hits, Hits({1, 2}));
  // A "*" in the year is no date that can be searched.
  EXPECT_EQ(Search("\"14-03-*\"").result, kApiFailed);
  EXPECT_EQ(ErrorText(), "The date \"14-03-*\" is not valid");
}

TEST_F(BriskfindTest, MalformedAndStopWordQueriesAnswerTheirErrorsAndTexts) {
  AddProfile(1, "budget");
  const struct {
    const char* query;
    const char* text;
  } cases[] = {
      {"the of", "The search expression holds only words that are not indexed"},
      {"(the) a", "The search expression holds only words that are not indexed"},
      {"the | budget", "OR and NOT need a word that is indexed on either side"},
      {"budget ~ the", "OR and NOT need a word that is indexed on either side"},
      {"*udget", "The search word *UDGET needs two letters before a wildcard"},
      {"b*", "The search word B* needs two letters before a wildcard"},
      {"?udget", "The search word ?UDGET needs two letters before a wildcard"},
      {"budget ()", "A group of the search expression holds no word"},
      {"| budget", "The search expression is not valid"},
      {"5=", "The field 5= names no search word"},
      // Two index characters for each sharp s and a field of seven digits: longer than the
      // longest token, refused instead of overrunning the buffer.
      {"1234567=\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF", "The search word SSSSSSSSSSSSSSSSS%1234567 is too long"},
  };
  for (const auto& c : cases) {
    const Found found = Search(c.query);
    EXPECT_EQ(found.result, kApiFailed) << c.query;
    EXPECT_TRUE(found.hits.empty()) << c.query;
    EXPECT_EQ(ErrorText(), c.text) << c.query;
  }
  // The word of a sharp s is still searched whole: 17 index characters and "%*".
  EXPECT_EQ(Search("\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF").result, 0);
  EXPECT_EQ(Search("the budget").hits, Hits({1}));

  // Memory refused at any point: the search finds its documents or answers the failure, and
  // gives back every set it made.
  bool refused = false;
  for (int n = 1; n <= 16; ++n) {
    core::RefuseNextAllocations(n);
    const Found found = Search("budget | budget");
    core::RefuseNextAllocations(0);
    if (found.result == 0) {
      EXPECT_EQ(found.hits, Hits({1})) << n;
    } else {
      refused = true;
      EXPECT_EQ(found.result, kApiFailed) << n;
      EXPECT_EQ(ErrorText(), "Not enough memory for the search") << n;
    }
    EXPECT_EQ(fulltext::HeldSetCount(), 0u) << n;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(Search("budget | budget").hits, Hits({1}));
}

TEST_F(BriskfindTest, AWordWhoseDocumentsASearchCannotHoldFailsTheQuery) {
  AddProfile(1, "budget");
  // A posting the Windows programs made larger than this library's sets.
  core::SetFlavour(core::BuildKind::Windows);
  ASSERT_EQ(PostSpread("HUGE%2", 40000), 0);
  core::SetFlavour(core::BuildKind::Dos);
  // Two postings that fit, but whose union, which a wildcard over both makes, does not.
  ASSERT_EQ(PostSpread("SPREADA%2", 20000), 0);
  ASSERT_EQ(PostSpread("SPREADB%2", 20000, 160001), 0);
  ASSERT_EQ(Search("spreada", 100000).result, 0);

  for (const char* query : {"huge", "budget | huge", "budget ~ huge", "budget huge", "spread*"}) {
    const Found found = Search(query, 1000000);
    EXPECT_EQ(found.result, kApiFailed) << query;
    EXPECT_TRUE(found.hits.empty()) << query;
    EXPECT_EQ(ErrorText(), "A word of the search finds more documents than a search can hold") << query;
  }
  // The failure is the query's own: the next one is answered.
  EXPECT_EQ(Search("budget").hits, Hits({1}));
}

TEST_F(BriskfindTest, OneResultIsHeldAtATimeAndTheLimitIsKept) {
  for (std::uint32_t n = 1; n <= 3; ++n) AddProfile(n, "memo");
  const std::uint32_t* hits = nullptr;
  std::uint32_t count = 0;
  int filtered = 0;
  ASSERT_EQ(ApiBriskfindSearch("memo", &hits, 16300, &count, &filtered), 0);
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(Hits(hits, hits + count), Hits({1, 2, 3}));

  const std::uint32_t* second = nullptr;
  EXPECT_EQ(ApiBriskfindSearch("memo", &second, 16300, &count, &filtered), kApiSearchAlreadyHeld);
  EXPECT_EQ(ErrorText(), core::StringText(778));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(ApiFreeSearch(hits), 0);
  EXPECT_EQ(ApiFreeSearch(hits), kApiFailed);

  EXPECT_EQ(ApiBriskfindSearch("memo", &second, 2, &count, &filtered), kApiTooManyHits);
  EXPECT_EQ(ErrorText(), core::StringText(783));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(ApiFreeSearch(second), kApiFailed);
  // A search that finds nothing holds nothing.
  EXPECT_EQ(ApiBriskfindSearch("absent", &second, 16300, &count, &filtered), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ApiFreeSearch(second), kApiFailed);
  EXPECT_EQ(Search("memo", 3).hits, Hits({1, 2, 3}));
}

TEST_F(BriskfindTest, TheQueryErrorsBecomeEntryResultsWithATextEach) {
  const struct {
    int error;
    int result;
    std::string text;
  } cases[] = {
      {0, 0, ""},
      {9, kApiFailed, "The word search failed"},
      {11, kApiFailed, "The word search failed"},
      {16, kApiFailed, "The word search failed"},
      {12, kApiOutOfMemory, core::StringText(767)},
      {13, kApiTooManyHits, core::StringText(783)},
      {21, 21, ""},
  };
  for (const auto& c : cases) {
    core::SetLastErrorText("");
    EXPECT_EQ(QueryErrorResult(c.error), c.result) << c.error;
    EXPECT_EQ(core::LastErrorText(), c.text) << c.error;
  }
}

// A user who is not exempt sees, of a set large enough to be filtered, only the documents
// the security words, the user's own private ones and the lists that name the user or a
// group grant.
class BriskfindSecurityTest : public BriskfindTest {
 protected:
  void SetUp() override {
    BriskfindTest::SetUp();
    AddUser("BOB", {"SALES"});
    // Document security in list mode (the letter of string 3652).
    Record before(core::RecordLength(core::kControl), 0);
    ASSERT_EQ(ApiGetControlRecord(before), 0);
    Record after = before;
    core::PutFieldText(after, kSecurityMode, core::StringText(3652).substr(0, 1));
    ASSERT_EQ(ApiUpdateRecord(core::kControl, before, after), 0) << ErrorText();
  }

  // 28 memos, four of each kind below; answers the ones BOB may see.
  static Hits AddMemos(const std::string& semiPrivateWord) {
    const struct {
      std::string security;
      std::string author;
      bool visible;
    } kinds[] = {
        {"PUBLIC", "ANN", true},
        {"PRIVATE", "ANN", false},
        {"PRIVATE", "BOB", true},
        {semiPrivateWord, "ANN", true},
        {"PRIVATE BOB", "ANN", true},
        {"PRIVATE SALES-R", "ANN", true},
        {"PRIVATE LEGAL", "ANN", false},
    };
    Hits visible;
    std::uint32_t n = 0;
    for (int round = 0; round < 4; ++round)
      for (const auto& kind : kinds) {
        AddProfile(++n, "memo", kind.security, kind.author);
        if (kind.visible) visible.push_back(n);
      }
    return visible;
  }

  void SignOnAs(const std::string& user) {
    ASSERT_EQ(CloseSession(), 0);
    ASSERT_EQ(Open(path_, user), 0);
  }
};

TEST_F(BriskfindSecurityTest, ALargeSetIsNarrowedToWhatTheUserMaySee) {
  const Hits visible = AddMemos("SEMIPRIV");
  // The default user is exempt: every memo, filtered.
  Found all = Search("memo");
  EXPECT_EQ(all.hits.size(), 28u);
  EXPECT_EQ(all.filtered, 1);

  SignOnAs("BOB");
  const Found found = Search("memo");
  EXPECT_EQ(found.result, 0);
  EXPECT_EQ(found.hits, visible);
  EXPECT_EQ(found.filtered, 1);
}

TEST_F(BriskfindSecurityTest, TheFilterFindsTheSecurityWordsAsIndexingPostedThem) {
  // A localised word that the index characters split: indexing posts SEMI and PRIV.
  core::SetLocalisedStringSource([](int id) {
    return id == core::string_id::kSemiPrivate ? std::string("SEMI-PRIV") : core::StringText(id);
  });
  const Hits visible = AddMemos("SEMI-PRIV");
  SignOnAs("BOB");
  const Found found = Search("memo");
  core::SetLocalisedStringSource(nullptr);
  EXPECT_EQ(found.hits, visible);
}

TEST_F(BriskfindSecurityTest, AGrantTheFilterCannotSearchFailsTheQuery) {
  AddMemos("SEMIPRIV");
  // The public documents' word, grown by the Windows programs beyond this library's sets.
  const std::vector<std::string> publicWords = fulltext::PostedSecurityListWords(std::string(1, '\x02'));
  ASSERT_EQ(publicWords.size(), 1u);
  core::SetFlavour(core::BuildKind::Windows);
  ASSERT_EQ(PostSpread(publicWords[0].c_str(), 40000, 1001), 0);
  core::SetFlavour(core::BuildKind::Dos);
  SignOnAs("BOB");
  const Found found = Search("memo");
  EXPECT_EQ(found.result, kApiFailed);
  EXPECT_TRUE(found.hits.empty()) << found.hits.size() << " " << found.filtered;
  EXPECT_EQ(ErrorText(), "A word of the search finds more documents than a search can hold");
}

TEST_F(BriskfindSecurityTest, SmallSetsAndTheHalfCountRuleLeaveTheCheckToTheCaller) {
  for (std::uint32_t n = 1; n <= 22; ++n) AddProfile(n, n <= 20 ? "memo" : "note", "PRIVATE");
  AddProfile(23, "note", "PRIVATE");
  SignOnAs("BOB");
  // 20 hits: not filtered, flag 0.
  Found found = Search("memo");
  EXPECT_EQ(found.hits.size(), 20u);
  EXPECT_EQ(found.filtered, 0);
  // 23 hits: filtered, nothing left of the others' private documents.
  found = Search("memo | note");
  EXPECT_TRUE(found.hits.empty());
  EXPECT_EQ(found.filtered, 1);
  // A group count equal to half the hits (23 / 2) leaves the check to the caller.
  core::SetContextWord(core::kCtxUserGroupCount, 11);
  found = Search("memo | note");
  EXPECT_EQ(found.hits.size(), 23u);
  EXPECT_EQ(found.filtered, 0);
}

}  // namespace
}  // namespace ql::dos::testing
