/*
 * These tests convert records between the stored form and the displayed form, in place, in a
 * buffer as long as the table's record. LocaliseRecord puts in the localised words and letters,
 * and DelocaliseRecord turns them back. The words come from a ScopedWords object that lives as
 * long as the test, or in one test from a string file that has to be opened first and closed
 * afterwards. With English words the two calls may change nothing but one-letter flags; with
 * foreign words the tests pin down each kind of conversion and what a round trip loses.
 */
#include "core/record_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/string_files.h"
#include "core/tests/english_words.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A flag is one letter and its zero byte. The random letters of SampleRecord are mostly no valid
// flags and get rewritten by the conversion, so these fields are left out of the comparison. The
// reports table is not converted, so its two-byte fields stay in.
bool IsFlagField(int t, int f) {
  FieldDef d = FieldOf(f);
  return t != kReports && d.type == 'A' && d.length == 2;
}

// A stored record of table t: text fields hold upper-case words (the stored words among
// them where the table converts one), numbers random bytes.
Bytes SampleRecord(int t, std::mt19937& rng) {
  // The result depends only on the table and the state of the generator, so a fixed seed gives the
  // same records in each run.
  Bytes rec(RecordLength(t), 0);
  for (std::uint16_t f : TableFields(t)) {
    FieldDef d = FieldOf(f);
    auto bytes = FieldBytes(rec, f);
    if (IsTextType(d.type)) {
      // The length runs from 0 to d.length - 1, so the last byte of a text field stays zero. A
      // flag of length 2 is thus empty or one letter.
      std::size_t n = rng() % d.length;
      for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>('A' + rng() % 26);
    } else {
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    }
  }
  // Random letters would hardly ever spell a stored word, so one is put into each field that has
  // its words converted; without them the word conversion would go untested.
  switch (t) {
    case kProfiles:
      PutFieldText(rec, 4, "GRP1 USER2-R");  // code bytes: SecurityList test
      PutFieldText(rec, 6, "EXTERNAL");
      PutFieldText(rec, 39, "OS/2");
      break;
    case kUsers: PutFieldText(rec, 63, "SEMIPRIV"); break;
    case kApplicat: PutFieldText(rec, 87, "EXTERNAL"); break;
    case kSecurity: PutFieldText(rec, 121, "PUBLIC"); break;
    case kSecUser: PutFieldText(rec, 125, "PRIVATE"); break;
    case kControl: PutFieldText(rec, 172, "DD-MMM-YYYY"); break;
    case kDsGroups: PutFieldText(rec, 268, "ALL"); break;
    case kDsGlobal: PutFieldText(rec, 271, "ALL"); break;
    default: break;
  }
  return rec;
}

// Compares the full width of each field, so a change behind the end of a text counts too. Both
// records must have the length of table t, because std::equal takes its range from the first one
// alone.
void ExpectSameBesidesFlags(int t, const Bytes& a, const Bytes& b, const char* what) {
  for (std::uint16_t f : TableFields(t)) {
    if (IsFlagField(t, f)) continue;
    auto fa = FieldView(a, f);
    auto fb = FieldView(b, f);
    EXPECT_TRUE(std::equal(fa.begin(), fa.end(), fb.begin()))
        << what << " changed field " << f << " of " << TableName(t);
  }
}

// Both directions start from the stored record: in English the stored and displayed forms agree
// outside the flags, so each call alone must leave the other fields as they are.
TEST(RecordForms, EnglishWordsLeaveEveryRecordUnchangedButTheFlags) {
  testing::ScopedWords words;
  std::mt19937 rng(11);
  for (int t = 0; t < kTableCount; ++t) {
    for (int round = 0; round < 20; ++round) {
      const Bytes stored = SampleRecord(t, rng);
      Bytes display = stored;
      ASSERT_TRUE(LocaliseRecord(t, display));
      ExpectSameBesidesFlags(t, stored, display, "LocaliseRecord");
      Bytes back = stored;
      ASSERT_TRUE(DelocaliseRecord(t, back));
      ExpectSameBesidesFlags(t, stored, back, "DelocaliseRecord");
    }
  }
}

// The English string file of the product: its localised words are the stored ones.
TEST(RecordForms, EnglishStringFileLeavesRecordsUnchangedButTheFlags) {
  // Whatever file or drive mapping an earlier test left behind: C: is the host's root.
  CloseStringFiles();
  unsetenv("QL_DRIVES");
  // Has to follow unsetenv, so that the drive mapping is read again without the variable, and
  // precede the open, which depends on that mapping.
  dosfs::ReloadEnvironment();
  OpenStringFiles(std::string(QL_STRINGS_DIR) + "/quilsys.ctx");
  std::mt19937 rng(5);
  for (int t = 0; t < kTableCount; ++t) {
    const Bytes stored = SampleRecord(t, rng);
    Bytes display = stored;
    LocaliseRecord(t, display);
    ExpectSameBesidesFlags(t, stored, display, "LocaliseRecord");
    // This time the displayed form is converted back, which makes it a full round trip.
    Bytes back = display;
    DelocaliseRecord(t, back);
    ExpectSameBesidesFlags(t, stored, back, "DelocaliseRecord");
  }
  // The loop skips flags, so one flag letter is followed there and back here.
  Bytes prof(RecordLength(kProfiles), 0);
  PutFieldText(prof, 30, "C");
  LocaliseRecord(kProfiles, prof);
  DelocaliseRecord(kProfiles, prof);
  EXPECT_EQ(GetFieldText(prof, 30), "C");
  CloseStringFiles();
}

// A flag shows as the upper-case first letter of its word: C becomes O from "Out", and Y becomes J
// from "ja". E has no word set here and stays E.
TEST(RecordForms, FlagLetters) {
  testing::ScopedWords words({{3662, "Out"}, {3630, "ja"}, {3631, "nein"}});
  Bytes rec(RecordLength(kProfiles), 0);
  PutFieldText(rec, 30, "C");
  PutFieldText(rec, 31, "E");
  PutFieldText(rec, 35, "X");  // not in the letter table: a yes/no flag
  PutFieldText(rec, 44, "Y");
  LocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 30), "O");
  EXPECT_EQ(GetFieldText(rec, 31), "E");
  EXPECT_EQ(GetFieldText(rec, 35), "N");
  EXPECT_EQ(GetFieldText(rec, 44), "J");
  // Only the letter is replaced; the rest of "Out" must not run over the closing zero.
  EXPECT_EQ(rec[FieldOffset(30) + 1], 0);
  DelocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 30), "C");
  EXPECT_EQ(GetFieldText(rec, 31), "E");
  // The X is lost for good: it was shown as N, and N is what gets stored.
  EXPECT_EQ(GetFieldText(rec, 35), "N");
  EXPECT_EQ(GetFieldText(rec, 44), "Y");

  Bytes empty(RecordLength(kBilling), 0);  // an empty flag shows as the no letter
  LocaliseRecord(kBilling, empty);
  EXPECT_EQ(GetFieldText(empty, 52), "N");

  // X would become N in a yes/no flag, but records of this table pass through both calls with
  // every byte unchanged.
  Bytes report(RecordLength(kReports), 0);
  PutFieldText(report, 214, "X");
  const Bytes before = report;
  LocaliseRecord(kReports, report);
  EXPECT_EQ(report, before);
  DelocaliseRecord(kReports, report);
  EXPECT_EQ(report, before);
}

// In this list a security word is stored as a code byte, 1 for PRIVATE, 2 for PUBLIC and 3 for
// SEMIPRIV, padded with blanks to the length of the displayed word. OFFEN becomes byte 2 and four
// blanks, and the fifth blank is the separator before GRP2. Localising writes the word back over
// the padding and ends the list after the public word, so GRP2 is gone.
TEST(RecordForms, SecurityListCodeByteAndCutAfterPublic) {
  testing::ScopedWords words({{3647, "Offen"}, {3649, "Geheim"}});
  Bytes rec(RecordLength(kProfiles), 0);
  PutFieldText(rec, 4, "GRP1 OFFEN GRP2");
  DelocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 4), "GRP1 \x02     GRP2");
  LocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 4), "GRP1 OFFEN");

  PutFieldText(rec, 4, "GEHEIMNIS GEHEIM OFFENBAR");  // whole words only
  DelocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 4), "GEHEIMNIS \x01      OFFENBAR");
  LocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 4), "GEHEIMNIS GEHEIM OFFENBAR");

  PutFieldText(rec, 4, "GRP1 \x03        USER2-R");  // SEMIPRIV keeps the rest of the list
  const Bytes stored = rec;
  LocaliseRecord(kProfiles, rec);
  EXPECT_EQ(GetFieldText(rec, 4), "GRP1 SEMIPRIV USER2-R");
  DelocaliseRecord(kProfiles, rec);
  EXPECT_EQ(rec, stored);

  // A field holding a single security word stores the word itself, not a code byte.
  Bytes user(RecordLength(kUsers), 0);
  PutFieldText(user, 63, "PUBLIC");
  LocaliseRecord(kUsers, user);
  EXPECT_EQ(GetFieldText(user, 63), "OFFEN");
  DelocaliseRecord(kUsers, user);
  EXPECT_EQ(GetFieldText(user, 63), "PUBLIC");
}

TEST(RecordForms, WordsThatTheFieldCannotHoldWhole) {
  // A localised word longer than its field shows cut, and the cut form is still stored back
  // as the stored word.
  testing::ScopedWords words({{3650, "Alle Gruppen"}, {3702, "AUSWAERTIG"}, {3655, "Unixoid"}});
  Bytes grp(RecordLength(kDsGroups), 0);
  PutFieldText(grp, 268, "ALL");
  LocaliseRecord(kDsGroups, grp);
  // Ten of the twelve characters fit. The way back therefore has to compare with the word as cut
  // to the field, since the full word would never match.
  EXPECT_EQ(GetFieldText(grp, 268), "Alle Grupp");
  DelocaliseRecord(kDsGroups, grp);
  EXPECT_EQ(GetFieldText(grp, 268), "ALL");

  Bytes app(RecordLength(kApplicat), 0);
  PutFieldText(app, 87, "EXTERNAL");
  LocaliseRecord(kApplicat, app);
  EXPECT_EQ(GetFieldText(app, 87), "AUSWAERT");
  DelocaliseRecord(kApplicat, app);
  EXPECT_EQ(GetFieldText(app, 87), "EXTERNAL");

  Bytes prof(RecordLength(kProfiles), 0);
  PutFieldText(prof, 39, "UNIX");
  LocaliseRecord(kProfiles, prof);
  EXPECT_EQ(GetFieldText(prof, 39), "Unix");
  DelocaliseRecord(kProfiles, prof);
  EXPECT_EQ(GetFieldText(prof, 39), "UNIX");
  PutFieldText(prof, 39, "BEOS");  // no known name: unchanged
  LocaliseRecord(kProfiles, prof);
  EXPECT_EQ(GetFieldText(prof, 39), "BEOS");
}

// Each pattern letter is exchanged for the first letter of its word, D for T and Y for J, while
// repeats and separators stay. The way back works because T, M and J differ.
TEST(RecordForms, DateOrderLetters) {
  testing::ScopedWords words({{3991, "Tag"}, {3992, "Monat"}, {3993, "Jahr"}});
  Bytes control(RecordLength(kControl), 0);
  PutFieldText(control, 172, "DD.MM.YYYY");
  LocaliseRecord(kControl, control);
  EXPECT_EQ(GetFieldText(control, 172), "TT.MM.JJJJ");
  DelocaliseRecord(kControl, control);
  EXPECT_EQ(GetFieldText(control, 172), "DD.MM.YYYY");
}

// Ten bytes are too few for a profile, and 24 is no table number. The refusal must come before the
// first write, so the buffer is still all zero.
TEST(RecordForms, ShortBufferOrUnknownTableIsRefused) {
  Bytes rec(10, 0);
  EXPECT_FALSE(LocaliseRecord(kProfiles, rec));
  EXPECT_FALSE(DelocaliseRecord(24, rec));
  EXPECT_EQ(rec, Bytes(10, 0));
}

}  // namespace
}  // namespace ql::core
