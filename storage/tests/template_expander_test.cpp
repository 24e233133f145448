/*
 * Runs small templates through ExpandTemplate and checks the result code, output, error text and
 * the current-document record left behind. The fixture supplies fake services, one profile record
 * and a scratch directory; a test fills in fields, tables and context items, then calls Expand,
 * which packs them into a request. That state lasts for the whole test, so expansions in a row
 * build on each other: the fakes keep the last error and the recorded events, and a plain command
 * stores its document record for the next one to read. The path map, build flavour and environment
 * outlast a fixture and are restored by hand.
 */
#include "storage/template_expander.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/record_fields.h"
#include "storage/context_items.h"
#include "storage/current_document.h"
#include "storage/path_map.h"
#include "storage/tests/fake_services.h"

namespace ql::storage {
namespace {

using testing::FakeServices;
using testing::NewRecord;
using testing::Record;

// Result and text are kept together because a failed expansion can still leave partial output
// worth checking.
struct Outcome {
  int result;
  std::string output;
};

// The process id and test name in the directory keep test programs running side by side out of
// each other's files. The path map is freed at both ends because it lives outside the fixture: a
// map loaded by one test would otherwise still apply in the next.
class TemplateTest : public ::testing::Test {
 protected:
  TemplateTest() {
    FreePathMap();
    dir_ = std::filesystem::temp_directory_path() /
           ("ql_template_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    profiles = NewRecord(core::kProfiles);
  }
  ~TemplateTest() override {
    FreePathMap();
    std::filesystem::remove_all(dir_);
  }

  // Sets the number in the one shared record and leaves its other fields, so a second call does
  // not clear what SetProfileText wrote.
  Record& Profile(std::uint32_t number) {
    core::PutFieldNumber(profiles, 1, number);
    return profiles;
  }
  void SetProfileText(int f, std::string_view text) { core::PutFieldText(profiles, f, text); }

  // The output starts empty on each call, while the profiles, arguments and side file name come
  // from the fixture, so they must be set up before the call.
  Outcome Expand(std::string_view text, TemplateCallType type = TemplateCallType::kCommand,
                 int event = 0, std::size_t outputSize = kMaxTemplate + 1) {
    TemplateRequest request;
    request.templateText = text;
    request.outputSize = outputSize;
    request.profiles = profiles;
    request.callType = type;
    request.eventCode = event;
    request.sideFileName = &sideFileName;
    request.arguments = arguments;
    Outcome outcome;
    outcome.result = ExpandTemplate(request, outcome.output);
    return outcome;
  }

  std::string PathOf(const std::string& name) { return (dir_ / name).string(); }
  std::string WriteFile(const std::string& name, std::string_view content) {
    std::ofstream(PathOf(name), std::ios::binary) << content;
    return PathOf(name);
  }
  // A file that cannot be opened also reads as empty text, so a test that expects an empty file
  // has to check that it exists.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CurrentDocument StoredDocument() { return CurrentDocument(services.context[ctx::kLaunchDocInfo]); }

  // Appends, so records keep the order of the calls; a test that replaces a user must remove the
  // older record itself.
  void AddUser(std::string_view code, std::string_view name, std::string_view segment) {
    Record user = NewRecord(core::kUsers);
    core::PutFieldText(user, 55, code);
    core::PutFieldText(user, 56, name);
    core::PutFieldText(user, 65, segment);
    services.tables[core::kUsers].push_back(user);
  }

  FakeServices services;
  Record profiles;
  std::string sideFileName;
  // Null stands for no copy arguments. The object pointed to belongs to the test and must outlive
  // its expansions.
  const EventArguments* arguments = nullptr;
  std::filesystem::path dir_;
};

// With number 36, %N gives 36 and %NB gives it in base 36 as 10; #n sets a width, padding numbers
// with zeros (0010) and cutting text (Quart). An unknown code falls back to its own characters, so
// %Z gives Z and %17, one past the last custom field, gives 17. The output listed beside an error
// is what was written before the faulty character.
TEST_F(TemplateTest, LanguageTable) {
  Profile(36);
  SetProfileText(9, "Quarterly report");
  struct Case {
    const char* text;
    int result;
    const char* output;
    const char* error;
  } cases[] = {
      {"%Z-%n#8-%NB#4-100%%-a@@b-%17", 0, "Z-00000036-0010-100%-a@b-17", ""},
      {"##x#", 0, "#x#", ""},
      {"#", 0, "#", ""},
      {"x]", -1, "x", "#706"},
      {"a[b", -1, "a", "#705"},
      {"ab%", -1, "ab", "#708"},
      {"%", -1, "", "#708"},
      {"%&", 0, "%&", ""},
      {"a@b", 0, "ab", ""},
      {"[[x]] ~~ ^^ @@", 0, "[x] ~ ^ @", ""},
      {"x~y", 0, "xy", ""},  // no line end in a command
      {"%M#5|%N#2|%NB", 0, "Quart|36|10", ""},
      {"%SFX", 0, "X", ""},
      {"%N.DOC", 0, "36.DOC", ""},  // a dot never joins a code
      {"%n1.%N#12", 0, "36.000000000036", ""},
      {"%DOS %WIN", 0, "%dos %win", ""},
      {"%H%J", 0, "", ""},  // only with an event
  };
  for (const Case& c : cases) {
    // Cleared so that an empty expected error shows that this expansion set none, whatever the
    // case before it left.
    services.SetLastErrorText("");
    const Outcome got = Expand(c.text);
    EXPECT_EQ(got.result, c.result) << c.text;
    EXPECT_EQ(got.output, c.output) << c.text;
    EXPECT_EQ(services.LastErrorText(), c.error) << c.text;
  }
}

TEST_F(TemplateTest, CodesNeedingAProfileGiveNothingWithoutOne) {
  // The fixture's record is present but has no number, since Profile was not called, and that
  // alone makes these codes give nothing.
  EXPECT_EQ(Expand("<%N%M%A%V%F%P>").output, "<>");
}

TEST_F(TemplateTest, LongLiteralsAndOutputLimits) {
  const std::string text(200, 'x');
  EXPECT_EQ(Expand(text).output, text);  // several literal runs

  const Outcome cut = Expand("abcdef", TemplateCallType::kCommand, 0, 5);
  EXPECT_EQ(cut.result, -1);
  EXPECT_EQ(cut.output, "");  // the run of six would not fit
  EXPECT_EQ(services.LastErrorText(), "#560");

  Profile(1);
  SetProfileText(9, std::string(70, 'n'));
  std::string many;
  for (int i = 0; i < 15; ++i) many += "%M";  // 1050 characters
  const Outcome over = Expand(many);
  EXPECT_EQ(over.result, -1);
  // Fourteen names of 70 characters make 980; the fifteenth would bring 1050, so it is refused
  // whole instead of being cut.
  EXPECT_EQ(over.output.size(), 980u);
  EXPECT_EQ(services.LastErrorText(), "#560");
}

// In an export, unlike in a command, ~ writes a line end: a bare line feed by default, carriage
// return and line feed once profile field 39 says DOS.
TEST_F(TemplateTest, LineEnds) {
  Profile(5);
  EXPECT_EQ(Expand("a~b", TemplateCallType::kExport).output, "a\nb");
  SetProfileText(39, "DOS");
  EXPECT_EQ(Expand("a~b", TemplateCallType::kExport).output, "a\r\nb");
}

TEST_F(TemplateTest, EnvironmentInclude) {
  Profile(36);
  ::setenv("QLTEST_PART", "<%N>", 1);
  // The variable is found although the template writes it in lower case. The dot ends the name and
  // stays in the output, and the included text is expanded in turn, so <%N> becomes <36>.
  EXPECT_EQ(Expand("a^%qltest_part.b").output, "a<36>.b");
  EXPECT_EQ(Expand("a^%QLTEST_NOT_SET/b").output, "a/b");

  ::setenv("QLTEST_PART", std::string(1000, 'v').c_str(), 1);
  // The 1000 included characters and the 31 still unread after the name have to fit together; they
  // do not, and the expansion fails before any of them is output.
  const Outcome tooLong = Expand("^%QLTEST_PART/" + std::string(30, 'r'));
  EXPECT_EQ(tooLong.result, -1);
  EXPECT_EQ(services.LastErrorText(), "#554");
  EXPECT_EQ(tooLong.output, "");
  ::unsetenv("QLTEST_PART");
}

TEST_F(TemplateTest, FileInclude) {
  Profile(42);
  const std::string path = WriteFile("inc.txt", "ab%N\r\n\x1a");
  // The ~ ends the file name and, this being a command, writes nothing itself.
  EXPECT_EQ(Expand("<^" + path + "~>").output, "<ab42>");  // trailing control bytes dropped

  const std::string empty = WriteFile("empty.txt", "\r\n");
  // Dropping the trailing control bytes leaves no text here, and an include without text is an
  // error, unlike an unset variable.
  EXPECT_EQ(Expand("^" + empty).result, -1);
  EXPECT_EQ(services.LastErrorText(), "#512: " + empty + "\n");

  const std::string missing = PathOf("missing.txt");
  services.includeAnswer = -1;
  EXPECT_EQ(Expand("x^" + missing + " y").result, -1);
  EXPECT_EQ(services.LastErrorText(), "#512:  " + missing + "\n");
  // One request after two failures: the include hook is asked when the file cannot be opened, not
  // when it opens and proves empty.
  ASSERT_EQ(services.includeRequests.size(), 1u);
  EXPECT_EQ(services.includeRequests[0], missing);

  services.includeAnswer = -2;
  services.SetLastErrorText("");
  // An answer of -2 from the hook becomes the result and sets no error text, in contrast to -1
  // above.
  EXPECT_EQ(Expand("^" + missing).result, -2);
  EXPECT_EQ(services.LastErrorText(), "");

  const std::string big = WriteFile("big.txt", std::string(1000, 'b'));
  EXPECT_EQ(Expand("^" + big + " " + std::string(40, 'r')).result, -1);
  EXPECT_EQ(services.LastErrorText(), "#554");
}

// Includes that would never end fail, naming the include, instead of looping.
TEST_F(TemplateTest, IncludesThatDoNotEndFail) {
  Profile(7);
  const std::string self = PathOf("self.inc");
  WriteFile("self.inc", "x^" + self);
  const std::string a = PathOf("a.inc"), b = PathOf("b.inc");
  WriteFile("a.inc", "a^" + b);
  WriteFile("b.inc", "b^" + a);
  ::setenv("QLTEST_LOOP", "^%QLTEST_LOOP", 1);
  // The error names the include that comes round while its own text is still being read: a.inc
  // leads to b.inc, b.inc asks for a.inc again, and a.inc is reported.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"^" + self, "#629 " + self},
      {"<^" + a + " >", "#629 " + a},
      {"^%QLTEST_LOOP", "#629 %QLTEST_LOOP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.text).result, -1) << c.text;
    EXPECT_EQ(services.LastErrorText(), c.error) << c.text;
  }
  ::unsetenv("QLTEST_LOOP");

  // The same include may come again once its text has been read, up to the limit.
  ::setenv("QLTEST_ONE", "%N,", 1);
  std::string repeated;
  for (int i = 0; i < kMaxIncludes; ++i) repeated += "^%QLTEST_ONE.";
  const Outcome fits = Expand(repeated);
  EXPECT_EQ(fits.result, 0);
  // With number 7 each include adds three characters: "7," from the variable and the dot that
  // ended its name. One include more exceeds the count and fails with a different error from the
  // endless case.
  EXPECT_EQ(fits.output.size(), 3u * kMaxIncludes);
  EXPECT_EQ(Expand(repeated + "^%QLTEST_ONE").result, -1);
  EXPECT_EQ(services.LastErrorText(), "#631 %QLTEST_ONE");
  ::unsetenv("QLTEST_ONE");
}

// Collects what an export writes straight to its file; the constant true tells the expander that
// the write succeeded.
class StringSink : public TemplateExportSink {
 public:
  bool Write(std::string_view text) override {
    written += text;
    return true;
  }
  std::string written;
};

// With a sink, the text before the include is written out first and the file follows unchanged,
// with %N unexpanded and its line end kept; the output then holds just the remainder. This order
// keeps the pieces in sequence in the export file.
TEST_F(TemplateTest, ExportIncludeCopiesTheFile) {
  const std::string path = WriteFile("body.txt", "%N stays\r\n");
  StringSink sink;
  TemplateRequest request;
  std::string head = "head ^" + path + " tail";
  request.templateText = head;
  request.callType = TemplateCallType::kExport;
  request.exportFile = &sink;
  std::string output;
  EXPECT_EQ(ExpandTemplate(request, output), 0);
  EXPECT_EQ(sink.written, "head %N stays\r\n");
  EXPECT_EQ(output, " tail");

  request.exportFile = nullptr;
  // Without a sink the include adds nothing. The output string still holds " tail" from the first
  // run, so this also shows that an expansion replaces old contents.
  EXPECT_EQ(ExpandTemplate(request, output), 0);
  EXPECT_EQ(output, "head  tail");
}

// Text between %R[ and ] goes to a temporary file, and the file's full name takes its place in the
// command. Inside the brackets ~ does write a line end, and %SC and %SR add the result list and
// the stream header.
TEST_F(TemplateTest, SideFiles) {
  Profile(36);
  services.tempName = PathOf("side.tmp");
  services.SetContextText(ctx::kStreamHeader, ctx::kStreamHeaderSize, "HDR");
  services.resultList = {1, 22};
  EXPECT_EQ(Expand("%R[%SC]").result, 0);
  EXPECT_EQ(ReadFile(services.tempName), "1\r\n22");
  const Outcome got = Expand("run %R[abc%N~%SR]rest");
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.output, "run " + services.tempName + "rest");
  EXPECT_EQ(sideFileName, services.tempName);
  EXPECT_EQ(ReadFile(services.tempName), "abc36\r\n!HDR!");
  // The document record keeps the bare file name, while the output and sideFileName carry the full
  // path.
  EXPECT_EQ(StoredDocument().Text(current_document::kSideFileName, 13), "side.tmp");

  const Outcome open = Expand("%R[abc");
  EXPECT_EQ(open.result, -1);
  EXPECT_EQ(services.LastErrorText(), "#707");
  // The missing bracket is noticed at the end of the template, when the text has already reached
  // the file.
  EXPECT_EQ(ReadFile(services.tempName), "abc");

  EXPECT_EQ(Expand("%R").result, 0);
  EXPECT_TRUE(std::filesystem::exists(services.tempName));
  EXPECT_EQ(ReadFile(services.tempName), "");

  EXPECT_EQ(Expand("%SC").result, -1);
  EXPECT_EQ(services.LastErrorText(), "#704");

  services.tempName = PathOf("no/such/dir/side.tmp");
  EXPECT_EQ(Expand("%R[x]").result, -1);
  EXPECT_EQ(services.LastErrorText(), "#695");
}

// A command keeps the application, document number, version and read-only bits of the stored
// record but clears the launch details of the previous run, so they cannot pass for those of the
// new one.
TEST_F(TemplateTest, CurrentDocumentCopy) {
  CurrentDocument stored;
  stored.SetText(current_document::kApplicationCode, 9, "WORDPROC");
  stored.SetLong(current_document::kStartTime, 1234);
  stored.SetDocumentNumber(0, 36);
  stored.SetVersion(0, 2);
  stored.SetWord(current_document::kReadOnlyBits, 4);
  stored.SetWord(current_document::kFirstFileBits, 1);
  stored.SetWord(current_document::kLaunchMode, 745);
  services.SetContextItem(ctx::kLaunchDocInfo, stored.Bytes());

  EXPECT_EQ(Expand("%C").result, 0);
  CurrentDocument after = StoredDocument();
  EXPECT_EQ(after.Text(current_document::kApplicationCode, 9), "WORDPROC");
  EXPECT_EQ(after.DocumentNumber(0), 36u);
  EXPECT_EQ(after.Version(0), 2);
  EXPECT_EQ(after.Word(current_document::kReadOnlyBits), 4);
  EXPECT_EQ(after.Long(current_document::kStartTime), 0u);  // cleared for a command
  EXPECT_EQ(after.Word(current_document::kFirstFileBits), 0);
  EXPECT_EQ(after.Word(current_document::kLaunchMode), 0);
  EXPECT_EQ(after.Word(current_document::kRefreshFlags), 1);  // %C

  // An export keeps the record whole; an expansion for an event does not store it back.
  services.SetContextItem(ctx::kLaunchDocInfo, stored.Bytes());
  Expand("x", TemplateCallType::kExport);
  EXPECT_EQ(StoredDocument().Long(current_document::kStartTime), 1234u);
  Expand("%C", TemplateCallType::kCommand, 3);
  // The record put back above had no refresh flag, so 0 shows that the flag set by %C in an event
  // expansion was not stored.
  EXPECT_EQ(StoredDocument().Word(current_document::kRefreshFlags), 0);
}

TEST_F(TemplateTest, EventCodes) {
  services.SetContextText(ctx::kIntegrationResult, ctx::kIntegrationResultSize, "R1");
  EXPECT_EQ(Expand("%H %J", TemplateCallType::kEventCommand, 7).output, "!!R1!! 7");
}

// Profile records lie end to end, and the digit after a code is a zero-based index into them. It
// counts in a command while the program state is 84; otherwise the digit is consumed and the first
// record is used.
TEST_F(TemplateTest, ProfileIndexOnlyInLaunchStates) {
  profiles.resize(2 * kProfileRecordSize, 0);
  core::PutFieldNumber(profiles, 1, 10);
  core::PutFieldNumber(std::span<std::uint8_t>(profiles).subspan(kProfileRecordSize), 1, 11);
  EXPECT_EQ(Expand("%N1").output, "10");
  services.programState = 84;
  EXPECT_EQ(Expand("%N1").output, "11");
  EXPECT_EQ(Expand("%N1", TemplateCallType::kExport).output, "10");
  EXPECT_EQ(Expand("%N2").output, "");  // no third profile
}

// ---- location paths ----

TEST_F(TemplateTest, LocationSegments) {
  Profile(36);
  SetProfileText(3, "AUTH");
  SetProfileText(10, "K1");
  services.context[ctx::kUserId].assign(9, 0);
  services.SetContextText(ctx::kUserId, ctx::kUserIdSize, "BOB");
  AddUser("AUTH", "The Author", "F:\\AUTH\\");
  AddUser("BOB", "Bob", "F:\\HOME\\%V\\");
  services.control = NewRecord(core::kControl);
  core::PutFieldText(services.control, 171, "DB01");
  Record custom = NewRecord(core::kCustom);
  core::PutFieldText(custom, 109, "K1");
  core::PutFieldNumber(custom, 113, 1);
  core::PutFieldText(custom, 112, "C1\\");
  services.tables[core::kCustom].push_back(custom);

  // The current user BOB's segment is itself a template: its %V gives 1, and its closing backslash
  // and the one after %U become a single separator.
  EXPECT_EQ(Expand("%U\\DOCS\\%N", TemplateCallType::kLocation).output, "F:\\HOME\\1\\DOCS\\36");
  EXPECT_EQ(Expand("%A%D\\%NB", TemplateCallType::kLocation).output, "F:\\AUTH\\DB01\\10");
  EXPECT_EQ(Expand("%1%A", TemplateCallType::kLocation).output, "C1\\F:\\AUTH\\");
  EXPECT_EQ(Expand("%16\\%A", TemplateCallType::kLocation).result, 0);
  EXPECT_EQ(Expand("%M", TemplateCallType::kLocation).output, "M");  // not a location code

  // A second user segment would put another drive and root in the middle of the path, so the
  // location is refused and no part of it is returned.
  const Outcome twice = Expand("%A\\%A", TemplateCallType::kLocation);
  EXPECT_EQ(twice.result, -1);
  EXPECT_EQ(twice.output, "");
  EXPECT_EQ(services.LastErrorText(), "#632");

  // Replaces BOB's record: the old one at index 1 is blanked, the new one is appended, and the
  // erase leaves AUTH and the new BOB. The new segment contains %U, so expanding it would ask for
  // the same segment again.
  services.tables[core::kUsers][1] = NewRecord(core::kUsers);
  AddUser("BOB", "Bob", "F:\\%U\\");
  services.tables[core::kUsers].erase(services.tables[core::kUsers].begin() + 1);
  EXPECT_EQ(Expand("%U", TemplateCallType::kLocation).result, -1);
  EXPECT_EQ(services.LastErrorText(), "#632");
}

// The version field was not set and reads 0; a location turns that into 1, while other expansions
// show it as stored.
TEST_F(TemplateTest, LocationVersionZeroIsOne) {
  Profile(36);
  EXPECT_EQ(Expand("%V", TemplateCallType::kLocation).output, "1");
  EXPECT_EQ(Expand("%V", TemplateCallType::kExport).output, "0");
}

// ---- documents' directories and files ----

TEST_F(TemplateTest, DirectoryConnectsOncePerDocument) {
  Profile(36);
  SetProfileText(7, "F:\\DOCS");
  SetProfileText(8, "Report.Doc");
  // The fake event answers with another directory, and the output must use that one. %P and %PF
  // both need the directory, yet one event is expected because the first connection serves the
  // whole expansion.
  services.connectAs = "X:\\DOCS\\";
  const Outcome got = Expand("%P %PF %FC");
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.output, "X:\\DOCS\\ X:\\DOCS\\Report.Doc Report.Doc");
  ASSERT_EQ(services.events.size(), 1u);
  EXPECT_EQ(services.events[0], "1:36:0:F:\\DOCS\\");
  const CurrentDocument doc = StoredDocument();
  EXPECT_EQ(doc.Word(current_document::kConnectedBits), 1);
  EXPECT_EQ(doc.Word(current_document::kConnectKind), 3);
  EXPECT_EQ(doc.Word(current_document::kFileUsedBits), 1);
  EXPECT_EQ(doc.Word(current_document::kFirstFileBits), 1);
  EXPECT_EQ(doc.Word(current_document::kCheckBits), 1);

  services.events.clear();
  EXPECT_EQ(Expand("%P", TemplateCallType::kPlainCommand).output, "F:\\DOCS\\");  // no connect
  EXPECT_TRUE(services.events.empty());

  services.eventResult = -1;
  // An alternate command raises event 2 instead of 1, and a failing event makes the whole
  // expansion fail.
  EXPECT_EQ(Expand("%P", TemplateCallType::kAlternateCommand).result, -1);
  ASSERT_EQ(services.events.size(), 1u);
  EXPECT_EQ(services.events[0].substr(0, 2), "2:");
}

TEST_F(TemplateTest, DirectoryGoesThroughThePathMap) {
  Profile(36);
  SetProfileText(7, "F:\\DOCS");
  services.SetContextText(ctx::kWorkstation, ctx::kWorkstationSize, "WS1");
  // The map is looked up under the workstation name in lower case. Its first line replaces the
  // f:\docs prefix, whatever its case, and converts the result to upper case; the second, without
  // a prefix, is the default and converts to lower case.
  services.dataFiles["ws1.map"] = "f:\\docs," + std::string(60, 's') + ",U\n,,L\n";
  SetProfileText(7, "F:\\DOCS\\ABCD");  // the separator is appended before mapping
  EXPECT_EQ(Expand("%P", TemplateCallType::kPlainCommand).output, std::string(60, 'S') + "\\ABCD\\");
  SetProfileText(7, "F:\\DOCS\\ABCDE");
  const Outcome refused = Expand("%P", TemplateCallType::kPlainCommand);
  EXPECT_EQ(refused.result, -1);
  EXPECT_EQ(services.LastErrorText(), "#627");
  SetProfileText(8, "Report.Doc");
  EXPECT_EQ(Expand("%F").output, "report.doc");  // the default entry's case rule
  EXPECT_EQ(Expand("%F", TemplateCallType::kExport).output, "Report.Doc");
}

TEST_F(TemplateTest, CopyEventArgumentsChooseThePair) {
  Profile(36);
  // The first directory and name answer %P and %F, the second pair %PD and %FD. The fixture keeps
  // the address, so the later change of direction reaches the next expansions.
  EventArguments a{"S:\\FROM\\", "a.txt", "T:\\TO\\", "b.txt", 0};
  arguments = &a;
  EXPECT_EQ(Expand("%P%F>%PD%FD", TemplateCallType::kEventCommand, 20).output,
            "S:\\FROM\\a.txt>T:\\TO\\b.txt");
  a.direction = 1;
  EXPECT_EQ(Expand("%P%F", TemplateCallType::kEventCommand, 21).output, "S:\\FROM\\a.txt");
  EXPECT_EQ(Expand("%P%F", TemplateCallType::kEventCommand, 6).output, "S:\\FROM\\a.txt");
}

TEST_F(TemplateTest, RecordLookups) {
  Profile(36);
  SetProfileText(3, "AUTH");
  SetProfileText(6, "WP");
  AddUser("AUTH", "The Author", "");
  Record app = NewRecord(core::kApplicat);
  core::PutFieldText(app, 87, "WP");
  core::PutFieldText(app, 88, "Word processor");
  services.tables[core::kApplicat].push_back(app);
  // The profile holds the keys AUTH and WP; the codes ending in D look up the matching record and
  // give its description. %UCD finds none and gives nothing.
  EXPECT_EQ(Expand("%AD|%L|%LD|%UCD").output, "The Author|WP|Word processor|");

  const Outcome noAccess = Expand("x%GD");
  EXPECT_EQ(noAccess.result, -1);
  EXPECT_EQ(services.LastErrorText(), "#703");
}

// Custom field 1 is profile field 10, and %01 names it as well as %1. Its description needs a
// CUSTOM record, so %1D is empty here, as are %0 and the unset field 16.
TEST_F(TemplateTest, CustomFields) {
  Profile(36);
  SetProfileText(10, "ABC");
  EXPECT_EQ(Expand("%1#2|%01|%1D|%0|%16").output, "AB|ABC|||");

  // A validated field needs its CUSTOM record.
  services.control = NewRecord(core::kControl);
  core::PutFieldNumber(services.control, 178, 1);
  EXPECT_EQ(Expand("<%1>").output, "<>");
  Record custom = NewRecord(core::kCustom);
  core::PutFieldText(custom, 109, "ABC");
  // A CUSTOM record is matched by both its text and its field number, so the same code could exist
  // for another field.
  core::PutFieldNumber(custom, 113, 1);
  core::PutFieldText(custom, 110, "Alpha");
  services.tables[core::kCustom].push_back(custom);
  EXPECT_EQ(Expand("%1=%1D").output, "ABC=Alpha");
}

}  // namespace
}  // namespace ql::storage

namespace ql::storage {
namespace {

// Field 4 can hold free text, a list or one group, and the control record's letter decides which,
// compared with the localised words List and Group.
TEST_F(TemplateTest, SecurityTakesTheFirstGroupOfAList) {
  Profile(36);
  SetProfileText(4, "BOB-R, PUBLIC SALES");
  AddUser("BOB", "Bob", "U:\\BOB\\");
  Record group = NewRecord(core::kSecurity);
  core::PutFieldText(group, 121, "SALES");
  core::PutFieldText(group, 122, "Sales people");
  core::PutFieldText(group, 124, "S:\\SALES\\");
  services.tables[core::kSecurity].push_back(group);

  EXPECT_EQ(Expand("%S").output, "BOB-R, PUBLIC SALES");  // not a list: the whole text
  services.control = NewRecord(core::kControl);
  core::PutFieldText(services.control, 169, "L");
  services.strings[3652] = "List";
  // In the list BOB is a user and PUBLIC has no record, so SALES is the first group found; %SE
  // still gives the whole field.
  EXPECT_EQ(Expand("%S|%SE").output, "SALES|BOB-R, PUBLIC SALES");
  EXPECT_EQ(Expand("%S%N", TemplateCallType::kLocation).output, "S:\\SALES\\36");

  SetProfileText(4, "BOB-R PUBLIC");  // no group: the first entry, a user
  EXPECT_EQ(Expand("%S", TemplateCallType::kLocation).output, "U:\\BOB\\");
  // The access suffix is not part of the name, so BOB-R gives BOB.
  EXPECT_EQ(Expand("%S").output, "BOB");

  services.strings[3874] = "Group";
  core::PutFieldText(services.control, 169, "G");
  SetProfileText(4, "SALES");
  EXPECT_EQ(Expand("%SD").output, "Sales people");
}

}  // namespace
}  // namespace ql::storage

namespace ql::storage {
namespace {

TEST_F(TemplateTest, DosBuildDifferences) {
  Profile(36);
  core::SetFlavour(core::BuildKind::Dos);
  // The DOS build drops %WIN with the text attached to it. The blank ends the skipped part and
  // stays, hence two blanks; in the next line @ ends it.
  EXPECT_EQ(Expand("prog %WIN/min:2 %N").output, "prog  36");
  EXPECT_EQ(Expand("a%WIN-x@@b").output, "a@b");

  // The include hook provides the file, but the DOS build does not try the open again.
  const std::string late = PathOf("late.txt");
  services.includeAnswer = 0;
  services.provideText = "late";
  EXPECT_EQ(Expand("^" + late).result, -1);
  EXPECT_EQ(services.LastErrorText(), "#512:  " + late + "\n");
  // The hook has created the file by now. Left in place, it would open at once below and the
  // second request to the hook would not happen.
  std::filesystem::remove(late);

  // The flavour outlasts the test, so it must be set back; the checks above are EXPECTs, which let
  // the test run on to this line after a failure.
  core::SetFlavour(core::BuildKind::Windows);
  EXPECT_EQ(Expand("^" + late).output, "late");
  EXPECT_EQ(services.includeRequests.size(), 2u);
  EXPECT_EQ(Expand("prog %WIN/min:2").output, "prog %win/min:2");
}

}  // namespace
}  // namespace ql::storage

namespace ql::storage {
namespace {

// The files come from the profile until the document record selects number 36 with a version; then
// the VERSIONS record with that number and version supplies the name.
TEST_F(TemplateTest, FilesOfTheSelectedVersion) {
  Profile(36);
  core::PutFieldNumber(profiles, 38, 3);  // the document's own version
  SetProfileText(7, "F:\\DOCS");
  SetProfileText(8, "CURRENT.DOC");
  EXPECT_EQ(Expand("%F|%PF").output, "CURRENT.DOC|F:\\DOCS\\CURRENT.DOC");  // nothing selected

  CurrentDocument selection;
  selection.SetDocumentNumber(0, 36);
  selection.SetVersion(0, 2);
  services.SetContextItem(ctx::kLaunchDocInfo, selection.Bytes());
  Record version = NewRecord(core::kVersions);
  core::PutFieldNumber(version, 258, 36);
  core::PutFieldNumber(version, 259, 2);
  core::PutFieldText(version, 260, "OLD.DOC");
  services.tables[core::kVersions].push_back(version);
  EXPECT_EQ(Expand("%F|%V").output, "OLD.DOC|2");

  selection.SetVersion(0, 5);  // no such version
  services.SetContextItem(ctx::kLaunchDocInfo, selection.Bytes());
  // A selected version without a record does not fall back to CURRENT.DOC: the name alone comes
  // out empty, and the full path fails.
  EXPECT_EQ(Expand("<%F>").output, "<>");
  const Outcome pf = Expand("%PF");
  EXPECT_EQ(pf.result, -1);
}

}  // namespace
}  // namespace ql::storage
