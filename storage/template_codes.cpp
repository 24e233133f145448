// The value of every %-code. General codes serve commands and exports; in a location path
// (call type 4) the segment codes splice a record's location segment into the template, so
// its own codes are expanded in turn, each segment code at most once per expansion.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/flavour.h"
#include "core/custom_field_types.h"
#include "core/record_fields.h"
#include "core/security_list.h"
#include "storage/context_items.h"
#include "storage/os_types.h"
#include "storage/path_map.h"
#include "storage/storage_services.h"
#include "storage/template_expansion.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Record = std::vector<std::uint8_t>;

// Dictionary field numbers of the records the codes read.
namespace field {
// The custom fields are addressed by arithmetic: custom field n is kFirstCustom + n - 1, so 1 to
// 16 cover fields 10 to 25, right before kCreated.
inline constexpr int kDocumentNumber = 1, kAuthor = 3, kSecurity = 4, kDocType = 5,
                     kApplication = 6, kLocation = 7, kFileName = 8, kName = 9,
                     kFirstCustom = 10, kCreated = 26, kCreator = 27, kRevised = 28,
                     kReviser = 29, kArchiveName = 33, kVersion = 38, kEnvironment = 39;
inline constexpr int kUserCode = 55, kUserName = 56, kUserAccess = 58, kUserSegment = 65,
                     kUserExtra = 66;
inline constexpr int kAppCode = 87, kAppName = 88, kAppSegment = 94;
inline constexpr int kDocTypeCode = 98, kDocTypeName = 99, kDocTypeSegment = 106;
inline constexpr int kCustomValue = 109, kCustomDescription = 110, kCustomLinkedValue = 111,
                     kCustomSegment = 112, kCustomField = 113;
inline constexpr int kAccessCode = 118, kAccessName = 119;
inline constexpr int kSecurityCode = 121, kSecurityName = 122, kSecuritySegment = 124;
inline constexpr int kWorkstationId = 128, kWorkstationFirstDir = 141, kWorkstationTemp = 143;
inline constexpr int kControlListLetter = 169, kControlDatabaseId = 171,
                     kControlValidatedMask = 178, kControlLinks = 181, kControlFieldNumbers = 182,
                     kControlVersionLetter = 187;
inline constexpr int kVersionDocument = 258, kVersionNumber = 259, kVersionFile = 260;
inline constexpr int kDatasetId = 265, kDatasetName = 266;
}  // namespace field

// Ids of strings of which just the first letter is used. It is compared with a letter from the
// control record, so the string files decide which letter has the meaning.
constexpr int kListSecurityLetterString = 3652;
constexpr int kSecurityDescriptionLetterString = 3874;
constexpr int kNoLetterString = 3631;

// Segment flags of the location codes.
constexpr int kFlagAuthor = 0, kFlagApplication = 1, kFlagSecurity = 2, kFlagDocType = 3,
              kFlagUser = 4, kFlagCreator = 5, kFlagFirstCustom = 6;  // + n - 1

// Text and Number accept an empty record and answer an empty text or 0, so callers can read from a
// profile that is not there.
std::string Text(Bytes record, int f) { return record.empty() ? std::string() : core::GetFieldText(record, f); }
std::uint32_t Number(Bytes record, int f) { return record.empty() ? 0 : core::GetFieldNumber(record, f); }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The loop body runs at least once, so 0 gives "0". 1000 is 27 * 36 + 28 and gives "rs".
std::string Base36(std::uint32_t value) {
  std::string digits;
  do {
    const int d = static_cast<int>(value % 36);
    digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    value /= 36;
  } while (value != 0);
  return digits;
}

// Any nonzero engine code ends as nullopt, so a caller cannot tell a missing record from another
// failure.
std::optional<Record> FindByKey(int table, int key, const Record& search) {
  Record out(core::RecordLength(table), 0);
  if (Services().FindRecordByKey(table, key, search, out) != 0) return std::nullopt;
  return out;
}

// Blank text is answered without a search. Field f is the one field filled in, so it has to be the
// field that key 1 of the table starts with.
std::optional<Record> FindByText(int table, int f, std::string_view text) {
  if (TrimRight(std::string(text)).empty()) return std::nullopt;
  Record search(core::RecordLength(table), 0);
  core::PutFieldText(search, f, TrimRight(std::string(text)));
  return FindByKey(table, 1, search);
}

// size has to be the item's exact size, because the default service answers any other size with
// zeros.
Record ContextItem(int id, std::size_t size) {
  Record item(size, 0);
  Services().GetContextItem(id, item);
  return item;
}

std::string ContextText(int id, std::size_t size) {
  const Record item = ContextItem(id, size);
  return FieldText(item.data(), item.size());
}

bool HostMode() { return core::GetLe16(ContextItem(ctx::kHostMode, ctx::kHostModeSize).data()) != 0; }

// Rights are a bit array with the lowest bit first: right 87 is bit 7 of byte 10, right 64 is bit
// 0 of byte 8. right has to lie below eight times kUserRightsSize.
bool HasRight(int right) {
  const Record rights = ContextItem(ctx::kUserRights, ctx::kUserRightsSize);
  return (rights[static_cast<std::size_t>(right / 8)] >> (right % 8)) & 1;
}

std::optional<Record> Control() {
  Record control(core::RecordLength(core::kControl), 0);
  if (!Services().GetControlRecord(control)) return std::nullopt;
  return control;
}

// c_str()[0] is valid for an empty text too, where it gives the null byte. A missing control
// record gives the same value.
char ControlLetter(int f) {
  const std::optional<Record> control = Control();
  return control ? UpperByte(Text(*control, f).c_str()[0]) : '\0';
}

// Like ControlLetter, this reads the terminating null byte when the string is empty.
char FirstLetterOfString(int id) { return UpperByte(Services().GetString(id).c_str()[0]); }

std::string DatabaseId() {
  const std::optional<Record> control = Control();
  return control ? Text(*control, field::kControlDatabaseId) : std::string();
}

Record Workstation() { return ContextItem(ctx::kWorkstation, ctx::kWorkstationSize); }

std::optional<Record> CurrentUser() {
  return FindByText(core::kUsers, field::kUserCode, ContextText(ctx::kUserId, ctx::kUserIdSize));
}

// One entry of a security list (blank, tab or comma separated, a "-x" suffix not counted).
struct ListEntry {
  std::string name;
  int kind;  // 0 security group, 1 user, -1 neither
};

// The parser gets a callback that tells whether a name exists in a table, so sorting out one list
// can cost several record searches. A table other than kSecurity is taken to be the user table.
std::vector<ListEntry> SecurityListEntries(const std::string& text) {
  const core::ListEntryFinder find = [](int table, std::string_view name) {
    return FindByText(table, table == core::kSecurity ? field::kSecurityCode : field::kUserCode,
                      name)
        .has_value();
  };
  std::vector<ListEntry> entries;
  const char* at = text.c_str();
  int kind = core::kListEntryUnknown;
  std::size_t length = 0;
  while ((at = core::ParseListToken(at, &kind, &length, find)) != nullptr) {
    entries.push_back({std::string(at, length), kind});
    // The parser answers a pointer to the start of the entry, so the scan has to step over its
    // length or it would find the same entry again.
    at += length;
  }
  return entries;
}

// Expands one token. Run picks one of two code sets, since the same letter can mean different
// things in a location path and in a command: "A" splices the author's segment in one and writes
// the author's code in the other. Anything that has to last from one code to the next is kept in
// the expansion, not here.
class CodeExpander {
 public:
  // The profile is fetched with the index as written in the token, while the effective index is
  // kept for the version and the bits of the current document.
  CodeExpander(TemplateExpansion& x, const TemplateToken& token)
      : x_(x),
        code_(token.text),
        width_(token.width),
        index_(x.EffectiveProfileIndex(token.profileIndex)),
        p_(x.Profile(token.profileIndex)) {}

  void Run() {
    if (x_.IsLocation())
      RunLocation();
    else
      RunGeneral();
  }

 private:
  bool HasP() const { return !p_.empty(); }
  // Hands the token's width along with the text. A nonzero answer means the expansion cannot go
  // on, and callers with more to add stop there.
  int Append(std::string_view text, bool numeric = false) { return x_.Append(text, numeric, width_); }
  int AppendNumber(std::uint32_t value) { return Append(std::to_string(value), true); }

  std::uint16_t SelectedVersion() const { return x_.Document().Version(index_); }

  // Uses the application record that came with the request when its code matches the profile's,
  // which saves a search. Otherwise the table is read, where a blank code finds nothing.
  std::optional<Record> Application() {
    const std::string code = TrimRight(Text(p_, field::kApplication));
    Bytes given = x_.Request().application;
    if (!given.empty() && !code.empty() && TrimRight(Text(given, field::kAppCode)) == code)
      return Record(given.begin(), given.end());
    return FindByText(core::kApplicat, field::kAppCode, code);
  }

  // The record is identified by document number and version number together, so both go into the
  // search record.
  std::optional<Record> VersionRecord(std::uint16_t version) {
    Record search(core::RecordLength(core::kVersions), 0);
    core::PutFieldNumber(search, field::kVersionDocument, Number(p_, field::kDocumentNumber));
    core::PutFieldNumber(search, field::kVersionNumber, version);
    return FindByKey(core::kVersions, 1, search);
  }

  // A missing record splices nothing, so the code simply disappears from the path.
  void SpliceSegment(const std::optional<Record>& record, int segmentField) {
    if (record) x_.SpliceSegment(Text(*record, segmentField));
  }

  // ---- location paths ----

  void RunLocation() {
    // A code that no branch of this chain knows adds nothing to the path.
    if (code_ == "D") {
      Append(DatabaseId());
    } else if (code_ == "N" || code_ == "NB") {
      if (HasP()) AppendDocumentNumber();
    } else if (code_ == "V" || code_ == "VB") {
      if (HasP()) AppendVersion();
    } else if (code_ == "A") {
      // The flag is taken before the profile is checked, so it is used up even when nothing is
      // spliced. Without it, a user segment that itself contains "%A" would be expanded again and
      // again.
      if (x_.TakeSegmentFlag(kFlagAuthor) && HasP())
        SpliceSegment(FindByText(core::kUsers, field::kUserCode, Text(p_, field::kAuthor)),
                      field::kUserSegment);
    } else if (code_ == "L") {
      if (x_.TakeSegmentFlag(kFlagApplication) && HasP()) SpliceSegment(Application(), field::kAppSegment);
    } else if (code_ == "S") {
      if (x_.TakeSegmentFlag(kFlagSecurity) && HasP()) Security();
    } else if (code_ == "T") {
      if (x_.TakeSegmentFlag(kFlagDocType) && HasP())
        SpliceSegment(FindByText(core::kDocTypes, field::kDocTypeCode, Text(p_, field::kDocType)),
                      field::kDocTypeSegment);
    } else if (code_ == "U") {
      // The current user needs no profile. Author, user and creator all splice a user segment but
      // have separate flags, so one path can hold all three.
      if (x_.TakeSegmentFlag(kFlagUser)) SpliceSegment(CurrentUser(), field::kUserSegment);
    } else if (code_ == "UC") {
      if (x_.TakeSegmentFlag(kFlagCreator) && HasP())
        SpliceSegment(FindByText(core::kUsers, field::kUserCode, Text(p_, field::kCreator)),
                      field::kUserSegment);
    } else if (const int n = CustomNumber(); n > 0) {
      // Field 1 takes flag 6 and field 16 flag 21, so each custom segment has a flag of its own. A
      // trailing D makes no difference in a path: "7D" splices the same segment as "7".
      if (x_.TakeSegmentFlag(kFlagFirstCustom + n - 1) && HasP()) CustomField(n, false);
    }
  }

  // ---- commands and exports ----

  void RunGeneral() {
    // Codes are compared as a whole, so the order of the tests has little weight, with one
    // exception: the profile check further down divides the codes that work without a profile from
    // those that read one. A new code has to go on the proper side of it.
    const std::string& c = code_;
    if (c == "%") { Append("%"); return; }
    // This code and the next one go into the output with their percent sign instead of being
    // resolved here.
    if (c == "&") { Append("%&"); return; }
    if (c == "DOS") { Append("%dos"); return; }
    if (c == "WIN") {
      // The DOS build leaves out the Windows-only part of a command.
      if (core::IsDosBuild())
        x_.SkipWindowsOnlyText();
      else
        Append("%win");
      return;
    }
    if (c == "B") { Append(ContextText(ctx::kConnectString, ctx::kConnectStringSize)); return; }
    if (c == "C") {
      // Adds no text. It just sets a word in the current document's state, and for the kCommand
      // call type alone.
      if (x_.CallType() == TemplateCallType::kCommand) x_.Document().SetWord(current_document::kRefreshFlags, 1);
      return;
    }
    if (c == "D") { Append(DatabaseId()); return; }
    if (c == "DD") { DatasetDescription(); return; }
    if (c == "DL") { DatasetList(); return; }
    if (c == "EC") { Append(Text(Workstation(), field::kWorkstationFirstDir)); return; }
    if (c == "TMP") { Append(Text(Workstation(), field::kWorkstationTemp)); return; }
    if (c == "W") { Append(Text(Workstation(), field::kWorkstationId)); return; }
    if (c == "G") {
      if (auto user = CurrentUser()) Append(Text(*user, field::kUserAccess));
      return;
    }
    if (c == "GD") { AccessDescription(); return; }
    if (c == "H") {
      if (x_.EventCode() != 0)
        Append("!!" + ContextText(ctx::kIntegrationResult, ctx::kIntegrationResultSize) + "!!");
      return;
    }
    if (c == "I") {
      // Adds no text either; the answer is stored in the current document's state.
      x_.Document().SetWord(current_document::kClientKind,
                            static_cast<std::uint16_t>(Services().QueryClientKind(1)));
      return;
    }
    if (c == "IN") { Append(HasRight(64) ? "1" : "0", true); return; }
    if (c == "J") {
      if (x_.EventCode() != 0) Append(std::to_string(x_.EventCode()));
      return;
    }
    if (c == "O") { Append(Services().ProgramDirectory()); return; }
    if (c == "R" || c == "R[") { SideFile(c == "R["); return; }
    if (c == "SC") { ResultList(); return; }
    if (c == "SR") { StreamHeader(); return; }
    // In host mode the answer is "0" whatever the user's rights are.
    if (c == "SFA") { Append(!HostMode() && HasRight(87) ? "1" : "0", true); return; }
    if (c == "U") { Append(ContextText(ctx::kUserId, ctx::kUserIdSize)); return; }
    if (c == "UA" || c == "UD") {
      if (auto user = CurrentUser()) Append(Text(*user, c == "UA" ? field::kUserExtra : field::kUserName));
      return;
    }
    if (c == "VA") { Append(VersionsAllowed() ? "1" : "0", true); return; }
    if (c == "P" || c == "PD" || c == "PF") { Directory(); return; }
    if (c == "F" || c == "FD" || c == "FR" || c == "FC") { File(); return; }

    if (!HasP()) return;  // every code below works on a profile
    if (c == "A") { Append(Text(p_, field::kAuthor)); return; }
    if (c == "AD") { UserName(Text(p_, field::kAuthor)); return; }
    if (c == "DR") { AppendFormatted(field::kRevised); return; }
    if (c == "DC") { AppendFormatted(field::kCreated); return; }
    if (c == "E") { Append(Text(p_, field::kEnvironment)); return; }
    if (c == "L" || c == "LD") {
      if (auto app = Application()) Append(Text(*app, c == "L" ? field::kAppCode : field::kAppName));
      return;
    }
    if (c == "M") { Append(Text(p_, field::kName)); return; }
    if (c == "N" || c == "NB") { AppendDocumentNumber(); return; }
    if (c == "Q") { Append(Text(p_, field::kArchiveName)); return; }
    if (c == "S") { Security(); return; }
    if (c == "SD") { SecurityDescription(); return; }
    if (c == "SE") {
      // Uses the same letter test as Security(): the whole field is written when the control
      // record selects the list form, otherwise nothing is.
      if (ControlLetter(field::kControlListLetter) == FirstLetterOfString(kListSecurityLetterString))
        Append(Text(p_, field::kSecurity));
      return;
    }
    if (c == "T") { Append(Text(p_, field::kDocType)); return; }
    if (c == "TD") {
      if (auto type = FindByText(core::kDocTypes, field::kDocTypeCode, Text(p_, field::kDocType)))
        Append(Text(*type, field::kDocTypeName));
      return;
    }
    if (c == "UC") { Append(Text(p_, field::kCreator)); return; }
    if (c == "UCD") { UserName(Text(p_, field::kCreator)); return; }
    if (c == "UR") {
      // The reviser's code is written only if a user record with that code exists, whereas UC
      // writes the creator's code without a search.
      if (FindByText(core::kUsers, field::kUserCode, Text(p_, field::kReviser)))
        Append(Text(p_, field::kReviser));
      return;
    }
    if (c == "URD") { UserName(Text(p_, field::kReviser)); return; }
    if (c == "V" || c == "VB") { AppendVersion(); return; }
    // Tested last because it parses the code instead of comparing it. A trailing D asks for the
    // description: "7" writes the value of custom field 7, "7D" its description.
    if (const int n = CustomNumber(); n > 0) CustomField(n, c.back() == 'D');
    // A prefix of the list that is no code of its own ("SF", "TM", ...) appends nothing.
  }

  void UserName(const std::string& code) {
    if (auto user = FindByText(core::kUsers, field::kUserCode, code)) Append(Text(*user, field::kUserName));
  }

  void AppendDocumentNumber() {
    const std::uint32_t number = Number(p_, field::kDocumentNumber);
    Append(code_ == "NB" ? Base36(number) : std::to_string(number), true);
  }

  // Writes the profile's version unless another one is selected and the call type is among the
  // four listed. With version 3 in the profile and 2 selected, a command gives "2" and an event
  // command still gives "3". If the selected version has no record, nothing is written.
  void AppendVersion() {
    std::uint32_t version = Number(p_, field::kVersion);
    const std::uint16_t selected = SelectedVersion();
    const TemplateCallType t = x_.CallType();
    const bool readsSelected = t == TemplateCallType::kCommand || t == TemplateCallType::kExport ||
                               t == TemplateCallType::kAlternateCommand ||
                               t == TemplateCallType::kPlainCommand;
    if (selected != 0 && selected != version && readsSelected) {
      if (!VersionRecord(selected)) return;
      version = selected;
    }
    // Paths have no version 0: a profile that holds 0 gives "1" here, while a command would show
    // the 0.
    if (x_.IsLocation() && version == 0) version = 1;
    const bool base36 = code_ == "VB";
    Append(base36 ? Base36(version) : std::to_string(version), true);
  }

  // Host mode and the control record's letter can each refuse before the rights table is looked
  // at.
  bool VersionsAllowed() {
    if (HostMode()) return false;
    if (ControlLetter(field::kControlVersionLetter) == FirstLetterOfString(kNoLetterString)) return false;
    const Record table = ContextItem(ctx::kRightsTable, ctx::kRightsTableSize);
    const std::size_t entry = 4 * 4;
    // The offset is 16, and bit 0x40 has to be set in bytes 16, 17 and 18 alike; one clear bit is
    // enough for a "0".
    return (table[entry] & 0x40) && (table[entry + 1] & 0x40) && (table[entry + 2] & 0x40);
  }

  void DatasetDescription() {
    const std::string id = TrimRight(DatabaseId());
    Record record(core::RecordLength(core::kDatasets), 0);
    // Walks the table in key order and compares ids without trailing blanks. If no record matches,
    // or the table is empty, nothing is written.
    for (int rc = Services().FirstRecord(core::kDatasets, 1, record); rc == 0;
         rc = Services().NextRecord(core::kDatasets, 1, record)) {
      if (TrimRight(Text(record, field::kDatasetId)) == id) {
        Append(Text(record, field::kDatasetName));
        return;
      }
    }
  }

  void DatasetList() {
    // Host mode reads no table and answers a fixed list with one entry.
    if (HostMode()) {
      Append("1\n***\n");
      return;
    }
    // The ids are collected first because their count is written ahead of them: datasets A and B
    // give the lines "2", "A" and "B".
    std::vector<std::string> ids;
    Record record(core::RecordLength(core::kDatasets), 0);
    for (int rc = Services().FirstRecord(core::kDatasets, 2, record); rc == 0;
         rc = Services().NextRecord(core::kDatasets, 2, record))
      ids.push_back(Text(record, field::kDatasetId));
    if (Append(std::to_string(ids.size()) + "\n") != 0) return;
    for (const std::string& id : ids)
      if (Append(id + "\n") != 0) return;
  }

  // Unlike most lookups here, a miss fails the whole expansion. An unknown user leads to the same
  // failure, because the blank access code that results is not found either. The access code is
  // cut to five characters.
  void AccessDescription() {
    std::optional<Record> user = CurrentUser();
    const std::string access = user ? Text(*user, field::kUserAccess).substr(0, 5) : std::string();
    std::optional<Record> record = FindByText(core::kAccess, field::kAccessCode, access);
    if (!record) {
      x_.Fail(message::kNoAccessRecord);
      return;
    }
    Append(Text(*record, field::kAccessName));
  }

  void SecurityDescription() {
    if (ControlLetter(field::kControlListLetter) != FirstLetterOfString(kSecurityDescriptionLetterString))
      return;
    // Takes the first eight characters as a single group code and does not parse them as a list.
    const std::string name = Text(p_, field::kSecurity).substr(0, 8);
    if (auto record = FindByText(core::kSecurity, field::kSecurityCode, name))
      Append(Text(*record, field::kSecurityName));
  }

  // Without the list letter, the whole field counts as one group name. With it, the first group in
  // the list wins, and the first entry is taken if there is no group: a user JOE followed by a
  // group ACC gives ACC, the users JOE and ANN give JOE. A list without entries writes nothing.
  void Security() {
    const std::string text = Text(p_, field::kSecurity);
    ListEntry taken{text, 0};
    if (ControlLetter(field::kControlListLetter) == FirstLetterOfString(kListSecurityLetterString)) {
      std::vector<ListEntry> entries = SecurityListEntries(text);
      if (entries.empty()) return;
      taken = entries.front();
      for (const ListEntry& entry : entries)
        if (entry.kind == 0) {
          taken = entry;
          break;
        }
    }
    // Outside location paths the name itself is written, with no check that a record exists for
    // it.
    if (!x_.IsLocation()) {
      Append(taken.name);
      return;
    }
    // The group name is upper-cased before the search, a user name is not. An entry of kind -1 is
    // also tried as a user, and adds nothing if no such record is found.
    if (taken.kind == 0) {
      std::string name = taken.name;
      UpperInPlace(name);
      SpliceSegment(FindByText(core::kSecurity, field::kSecurityCode, name), field::kSecuritySegment);
    } else {
      SpliceSegment(FindByText(core::kUsers, field::kUserCode, taken.name), field::kUserSegment);
    }
  }

  // 1..16 for the custom-field codes ("7", "07", "7D", "07D"), else 0.
  int CustomNumber() const {
    // The D is cut before the digits are counted, so "16D" gives 16, while "17", "123" and a lone
    // "D" give 0.
    std::string digits = code_;
    if (!digits.empty() && digits.back() == 'D') digits.pop_back();
    if (digits.empty() || digits.size() > 2) return 0;
    int n = 0;
    for (char d : digits) {
      if (d < '0' || d > '9') return 0;
      n = n * 10 + (d - '0');
    }
    return n <= 16 ? n : 0;
  }

  // Finds the CUSTOM record that belongs to the profile's value, then writes its description,
  // splices its segment or writes the value itself. Whether a missing record matters depends on a
  // bit in the control record.
  void CustomField(int n, bool description) {
    const int profileField = field::kFirstCustom + n - 1;
    Bytes value = core::FieldView(p_, profileField);
    // A value made of zero bytes alone counts as empty, so such a field writes nothing, not even a
    // "0".
    bool empty = true;
    for (std::uint8_t b : value) empty = empty && b == 0;
    if (empty) return;

    core::SetLookupValueTypes(n);  // the key of CUSTOM follows the field's type
    const std::optional<Record> control = Control();
    // Serves twice: as the search record for key 3, and as the result when a value without a
    // CUSTOM record is accepted.
    Record built(core::RecordLength(core::kCustom), 0);
    auto valueField = core::FieldBytes(std::span<std::uint8_t>(built), field::kCustomValue);
    std::copy_n(value.begin(), std::min(value.size(), valueField.size()), valueField.begin());
    std::uint8_t fieldNumber = static_cast<std::uint8_t>(n);
    if (control) {
      const Bytes links = core::FieldView(Bytes(*control), field::kControlLinks);
      const Bytes numbers = core::FieldView(Bytes(*control), field::kControlFieldNumbers);
      // A link of 1 to 16 names another custom field whose value becomes part of the search. If
      // links[2] is 1, custom field 3 is looked up together with the value of custom field 1. Any
      // other number means no link.
      const std::uint8_t linked = links.size() >= static_cast<std::size_t>(n) ? links[n - 1] : 0;
      if (linked >= 1 && linked <= 16) {
        Bytes linkedValue = core::FieldView(p_, field::kFirstCustom + linked - 1);
        auto second = core::FieldBytes(std::span<std::uint8_t>(built), field::kCustomLinkedValue);
        std::copy_n(linkedValue.begin(), std::min(linkedValue.size(), second.size()), second.begin());
      }
      // A nonzero entry makes field n use the CUSTOM records of another field number; 0 keeps n.
      if (numbers.size() >= static_cast<std::size_t>(n) && numbers[n - 1] != 0) fieldNumber = numbers[n - 1];
    }
    core::PutFieldNumber(built, field::kCustomField, fieldNumber);

    // In host mode the search below is skipped and this copy stays in use. It holds just the
    // value, the link and the field number, so description and segment are blank.
    Record record = built;
    if (!HostMode() && Services().FindRecordByKey(core::kCustom, 3, built, record) != 0) {
      const std::uint32_t mask = control ? Number(*control, field::kControlValidatedMask) : 0;
      // Bit n - 1 belongs to field n, so field 3 tests the value 4. When it is set, a value
      // without a fitting CUSTOM record ends the code.
      if ((mask >> (n - 1)) & 1u) {
        Record current(built.size(), 0);
        // After the miss, the record under the table's cursor is accepted if field number and
        // value agree. The linked value is not compared, so a record for the same value under
        // another link will do.
        if (Services().RereadRecord(core::kCustom, current) != 0 ||
            Number(current, field::kCustomField) != fieldNumber ||
            !std::equal(valueField.begin(), valueField.end(),
                        core::FieldView(Bytes(current), field::kCustomValue).begin()))
          return;
        record = current;
      } else {
        // Replaces whatever the failed search may have left in record.
        record = built;
      }
    }

    if (description) {
      Append(Text(record, field::kCustomDescription));
      return;
    }
    if (x_.IsLocation()) {
      x_.SpliceSegment(Text(record, field::kCustomSegment));
      return;
    }
    // The value written comes from the profile, not from the CUSTOM record; the search above
    // merely decides whether it is written at all.
    const char type = core::FieldType(profileField);
    if (core::IsTextType(type))
      Append(Text(p_, profileField));
    else if (type == 'D')
      AppendFormatted(profileField);
    else
      Append(Services().FormatFieldValue(profileField, value), true);
  }

  // A date of P through the client's formatting, which shows it by the date picture.
  void AppendFormatted(int profileField) {
    Append(Services().FormatFieldValue(profileField, core::FieldView(p_, profileField)));
  }

  // ---- side files, result lists, stream headers ----

  void SideFile(bool keepOpen) {
    std::string name = Services().MakeTempFileName();
    // A request with a name buffer gets the name twice, in the buffer and in the text. This append
    // does not pass the token's width, so a width in the template has no say over the name. The
    // buffer is filled before the test for an empty name.
    if (std::string* buffer = x_.Request().sideFileName) {
      *buffer = name;
      if (x_.Append(name) != 0) return;
    }
    if (name.empty()) {
      x_.Fail(message::kSideFileFailed);
      return;
    }
    if (x_.OpenSideFile(name, keepOpen) != 0) return;
    if (x_.EventCode() == 0) {
      // Keeps the part after the last separator or colon: "C:\T\A1.TMP" is stored as "A1.TMP".
      const std::size_t cut = name.find_last_of("\\/:");
      const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
      x_.Document().SetText(current_document::kSideFileName, current_document::kSideFileNameLength, base);
    }
  }

  void ResultList() {
    // Needs a side file that is still open from an earlier code of the template; otherwise the
    // expansion fails.
    if (!x_.SideFileOpen()) {
      x_.Fail(message::kNoSideFileForList);
      return;
    }
    std::string text;
    for (std::uint32_t number : Services().ResultListNumbers()) {
      // The line break goes between numbers, so the last one has none after it. An empty result
      // still writes an empty text.
      if (!text.empty()) text += "\r\n";
      text += std::to_string(number);
    }
    if (x_.WriteSideFile(text) != 0) {
      // The reset has to come before Fail; the other way round it would wipe out the failure just
      // recorded.
      x_.SetResult(0);
      x_.Fail(message::kNoSideFileForList);
    }
  }

  void StreamHeader() {
    if (!x_.SideFileOpen()) {
      x_.Fail(message::kNoSideFileForList);
      return;
    }
    const std::string text = "!" + ContextText(ctx::kStreamHeader, ctx::kStreamHeaderSize) + "!";
    if (x_.WriteSideFile(text) != 0) {
      x_.SetResult(0);
      x_.Fail(message::kNoSideFileForList);
    }
  }

  // ---- directories and files of a document ----

  bool IsCopyEvent() const { return x_.EventCode() >= 20 && x_.EventCode() < 40; }
  bool IsDForm() const { return code_ == "PD" || code_ == "FD"; }

  // The pair of the event arguments that rules 1 and 2 choose, or none.
  const EventArguments* CopyPair(bool& second) const {
    // Direction 1 gives the first pair to the plain codes, -1 gives it to the D codes, and 0 gives
    // the first pair to the plain codes and the second to the D codes. Other cases answer null,
    // and the caller turns to its next source.
    const EventArguments* a = x_.Request().arguments;
    second = false;
    if (!IsCopyEvent() || a == nullptr) return nullptr;
    if ((a->direction == 1 && !IsDForm()) || (a->direction == -1 && IsDForm())) return a;
    if (a->direction == 0) {
      second = IsDForm();
      return a;
    }
    return nullptr;
  }

  bool ArgumentsForCommand() const {
    return x_.CallType() == TemplateCallType::kEventCommand && x_.Request().arguments != nullptr;
  }

  // Tries the copy pair first, then the arguments of an event command outside the copy events,
  // then the profile. So in a copy event with direction 1, PD writes the document's own location.
  std::string DirectoryText() {
    bool second = false;
    if (const EventArguments* a = CopyPair(second)) return second ? a->secondDirectory : a->firstDirectory;
    if (ArgumentsForCommand() && !IsCopyEvent()) return x_.Request().arguments->firstDirectory;
    return Text(p_, field::kLocation);
  }

  // The file name by the rules of the file codes; nullopt ends the code (for PF with a
  // missing version file the whole expansion ends with -1 and no message).
  std::optional<std::string> FileText(bool forFileCode) {
    bool second = false;
    // The sources are tried in a fixed order: copy pair, record of the selected version, event
    // arguments, profile. The pair comes first so that a selected version cannot change the names
    // of a copy event.
    if (const EventArguments* a = CopyPair(second)) return CaseApplied(second ? a->secondFile : a->firstFile);
    const TemplateCallType t = x_.CallType();
    // A selected version of 0 is no selection: the document's own version, as for %V.
    if (t != TemplateCallType::kEventCommand && HasP() && SelectedVersion() != 0 &&
        Number(p_, field::kVersion) != SelectedVersion()) {
      std::optional<Record> version = VersionRecord(SelectedVersion());
      if (!version) {
        if (!forFileCode) x_.SetResult(-1);
        return std::nullopt;
      }
      const std::string file = Text(*version, field::kVersionFile);
      if (forFileCode && t == TemplateCallType::kExport) return file;
      return CaseApplied(file);
    }
    // In a copy event a file code without a pair passes over the arguments and takes the profile's
    // file name.
    if (ArgumentsForCommand() && !(forFileCode && IsCopyEvent()))
      return CaseApplied(x_.Request().arguments->firstFile);
    return CaseApplied(Text(p_, field::kFileName));
  }

  // Exports keep the stored case; other calls use the case rule of the path map's default entry.
  std::string CaseApplied(const std::string& file) {
    if (x_.CallType() == TemplateCallType::kExport) return file;
    std::string out;
    ApplyPathCase(file, out);
    return out;
  }

  // Compares once as given and once without a trailing backslash on either side, so "C:\TEMP" and
  // "C:\TEMP\" match. An empty temporary directory matches nothing.
  bool IsTemporaryDirectory(const std::string& directory) {
    std::string temp = Text(Workstation(), field::kWorkstationTemp);
    if (temp.empty()) return false;
    if (EqualNoCase(directory, temp)) return true;
    if (temp.back() == '\\') temp.pop_back();
    std::string trimmed = directory;
    if (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
    return EqualNoCase(trimmed, temp);
  }

  void Directory() {
    std::string directory = DirectoryText();
    if (!directory.empty()) {
      const bool temporary = IsTemporaryDirectory(directory);
      // Without a profile, or in the temporary directory, the DOS separator applies; otherwise it
      // follows the environment of the document.
      const int type = !HasP() || temporary ? kDosOsType
                                            : OsTypeOfEnvironment(Text(p_, field::kEnvironment));
      const char separator = OsType(type)->separator;
      // Added before mapping, so that a map prefix ending in a separator also matches a location
      // stored without one.
      if (separator != '\0' && directory.back() != separator) directory.push_back(separator);

      const TemplateCallType t = x_.CallType();
      // Exports keep the stored directory, and the workstation's temporary directory is not mapped
      // either.
      if (t != TemplateCallType::kExport && !temporary) {
        std::string mapped;
        if (MapDocumentPath(directory, mapped) != 0) {
          x_.Fail(message::kMappedPathTooLong);
          return;
        }
        directory = mapped;
      }
      // Comes after mapping because the event receives the mapped directory and may change it
      // again. It is left out while an event is running and once the expansion has failed.
      if (x_.Result() == 0 && x_.EventCode() == 0 && HasP() && t != TemplateCallType::kExport &&
          t != TemplateCallType::kPlainCommand && !ConnectLocation(directory))
        return;
    }
    if (code_ != "PF") {
      Append(directory);
      return;
    }
    if (Append(directory) != 0) return;
    std::optional<std::string> file = FileText(false);
    if (!file) return;
    // During an event the current document's bits are left alone.
    if (x_.EventCode() == 0) x_.Document().SetBit(current_document::kFileUsedBits, index_);
    Append(*file);
  }

  // Connects the document's location once per document and version; false on failure.
  bool ConnectLocation(std::string& directory) {
    const std::uint32_t document = Number(p_, field::kDocumentNumber);
    const std::uint16_t version = SelectedVersion();
    // A location connected before is taken from the list with the directory the event left there,
    // so a template with both P and PF runs the event once per document and version.
    for (const ConnectedPathEntry& entry : x_.ConnectedPaths()) {
      if (entry.document == document && entry.version == version) {
        directory = entry.directory;
        return true;
      }
    }
    const bool alternate = x_.CallType() == TemplateCallType::kAlternateCommand;
    Bytes application = x_.Request().application;
    const int answer = Services().RunLocationEvent(alternate ? 2 : 1, document, version, directory,
                                                   Text(application, field::kAppName));
    // Added before the answer is checked. After a failure the result of -1 keeps Directory from
    // coming back here and taking the entry for a good connection.
    x_.ConnectedPaths().push_back({document, version, directory});
    if (answer != 0) {
      x_.SetResult(-1);  // the event left its own message
      return false;
    }
    x_.Document().SetBit(current_document::kConnectedBits, index_);
    x_.Document().SetWord(current_document::kConnectKind, alternate ? 5 : 3);
    return true;
  }

  void File() {
    // Gives up when no source for a name exists: no profile, no event arguments and no copy pair.
    if (!HasP() && !ArgumentsForCommand() && CopyPairMissing()) return;
    std::optional<std::string> file = FileText(true);
    if (!file) return;
    if (Append(*file) != 0) return;

    // Taken outside the branches below, so the first file code uses it up even if it is read-only
    // or runs inside an event.
    const bool first = x_.TakeFirstFileCode();
    CurrentDocument& doc = x_.Document();
    doc.SetBit(current_document::kFileUsedBits, index_);
    if (code_ == "FR" || (code_ == "F" && x_.CallType() == TemplateCallType::kAlternateCommand)) {
      doc.SetBit(current_document::kReadOnlyBits, index_);
      // Read-only files are not counted as used, so the bit set just above is taken back. A plain
      // F in an alternate command falls under the same rule.
      doc.ClearBit(current_document::kFileUsedBits, index_);
    } else if (x_.EventCode() == 0) {
      if (first) doc.SetBit(current_document::kFirstFileBits, index_);
      if (code_ == "FC") doc.SetBit(current_document::kCheckBits, index_);
    }
  }

  bool CopyPairMissing() const {
    bool second = false;
    return CopyPair(second) == nullptr;
  }

  TemplateExpansion& x_;
  // Refers to the token's own text, so the token has to outlive this object.
  const std::string& code_;
  int width_;
  int index_;
  // A view of the profile, not a copy; empty when there is none, which is what HasP tests.
  Bytes p_;
};

}  // namespace

// Each token gets a fresh expander. Segment flags, the side file and the connected paths carry
// over because they are held by the expansion.
void ExpandTemplateCode(TemplateExpansion& expansion, const TemplateToken& token) {
  CodeExpander(expansion, token).Run();
}

}  // namespace ql::storage
