// qldataset: the fixture builder of the tests and the sample script.
//
//   qldataset create DIR --id ID [--replace] [N=value...]
//                                      every table empty, CONTROL record 1 with the database
//                                      id, format 400, text custom fields and the CONTROL
//                                      fields given, next document number 1, default
//                                      stop.lst and ichar.lst; a directory that already holds
//                                      a dataset is refused unless --replace is given
//   qldataset add DIR TABLE N=value... adds one record through the table operations, on a
//                                      connection opened by open_connection ("DIR:ID")
//   qldataset dump DIR TABLE           one line per record: its non-empty fields as N=value,
//                                      separated by tabs; control bytes are written as \xNN
//
// TABLE is a table name or number, N a field number of that table; values are in display
// form, numbers in decimal, dates as yyyymmdd. Text on the command line and in the dump is
// UTF-8 and is held in the Windows character set. Custom fields take the types the dataset's
// CONTROL record gives them (field 180, one letter per field: the first letters of the
// strings of text, date and number). DIR is a host path or a DOS path; the string files
// beside the program give the engine's messages and the localised letters. Exit code 0, 1 on
// failure, 2 on bad usage, 144 when the engine met a damaged file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_order.h"
#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/connection.h"
#include "core/custom_field_types.h"
#include "core/dictionary_state.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/file_services.h"
#include "core/flavour.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_files.h"
#include "core/table_operations.h"
#include "fulltext/fulltext_services.h"
#include "core/code_pages.h"
#include "core/connection_string.h"
#include "core/normalise_path.h"
#include "core/fil_transport.h"
#include "storage/document_events.h"
#include "platform/dosfs/dosfs.h"
#include "tools/toolsupport/host_text.h"
#include "tools/toolsupport/tool_messages.h"

namespace ql::core {
namespace {

constexpr int kControlFormatField = 170;
constexpr int kControlDatabaseIdField = 171;
constexpr int kControlCustomTypesField = 180;
constexpr int kCustomNumberField = 113;
constexpr std::uint32_t kDocumentNumberAt = 500;

// A few common words the full-text index leaves out.
constexpr std::string_view kDefaultStopList =
    "A\r\nAN\r\nAND\r\nAT\r\nBY\r\nFOR\r\nIN\r\nOF\r\nON\r\nOR\r\nTHE\r\nTO\r\n";

// The index characters: a byte not listed ends a word, so every letter and digit has its
// line. Letters index upper-cased; the German letters with diaeresis and sharp s index as
// their two-letter forms; the other Latin-1 letters as their upper-case form (Windows-1252).
std::string DefaultIcharList() {
  std::string list;
  auto line = [&list](unsigned char byte, std::string_view out) {
    list += static_cast<char>(byte);
    list += ' ';
    list += out;
    list += "\r\n";
  };
  for (char c = '0'; c <= '9'; ++c) line(static_cast<unsigned char>(c), std::string(1, c));
  for (char c = 'A'; c <= 'Z'; ++c) {
    line(static_cast<unsigned char>(c), std::string(1, c));
    line(static_cast<unsigned char>(c + 32), std::string(1, c));
  }
  for (unsigned upper = 0xC0; upper <= 0xDE; ++upper) {
    if (upper == 0xD7) continue;  // the multiplication sign is no letter
    const std::string out = upper == 0xC4   ? std::string("AE")
                            : upper == 0xD6 ? std::string("OE")
                            : upper == 0xDC ? std::string("UE")
                                            : std::string(1, static_cast<char>(upper));
    line(static_cast<unsigned char>(upper), out);
    line(static_cast<unsigned char>(upper + 32), out);
  }
  line(0xDF, "SS");
  return list;
}

constexpr char kUsage[] =
    "usage: qldataset create DIR --id ID [--replace] [N=value...]\n"
    "       qldataset add DIR TABLE N=value...\n"
    "       qldataset dump DIR TABLE\n"
    "  TABLE: a table name (USERS, PROFILES, ...) or number; N: a field number of it (of\n"
    "  CONTROL for create, e.g. 180=TNDTTTTTTTTTTTTT: custom field 2 a number, 3 a date).\n"
    "  Exit code 0, 1 on failure, 2 on bad usage, 144 when the engine met a damaged file\n"
    "  (mendqlw repairs it).\n";

int Usage(bool asked = false) { return tools::PrintUsage(kUsage, asked); }

int Fail(const std::string& what) { return tools::PrintFailure(what); }

int TableOf(std::string_view text) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    const int t = std::atoi(std::string(text).c_str());
    return IsTableNumber(t) ? t : -1;
  }
  for (int t = 0; t < kTableCount; ++t) {
    const std::string_view name = TableName(t);
    if (name.size() != text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = UpperChar(text[i]) == name[i];
    if (same) return t;
  }
  return -1;
}

bool FieldOfTable(int table, int field) {
  for (std::uint16_t f : TableFields(table))
    if (f == field) return true;
  return false;
}

bool ParseNumber(std::string_view text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const std::string s(text);
  value = std::strtoll(s.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

// Puts one display-form value; false with a reason when it does not fit the field.
bool PutValue(std::vector<std::uint8_t>& record, int field, std::string_view value,
              std::string& why) {
  const char type = FieldType(field);
  const std::uint16_t length = FieldLength(field);
  if (IsTextType(type)) {
    if (value.size() > static_cast<std::size_t>(length - 1)) {
      why = "value longer than " + std::to_string(length - 1) + " characters";
      return false;
    }
    std::string text(value);
    if (type == 'A')
      for (char& c : text) c = UpperChar(c);
    return PutFieldText(record, field, text);
  }
  long long number = 0;
  if (!ParseNumber(value, number)) {
    why = "not a decimal number";
    return false;
  }
  if (type == 'D') {
    const long long year = number / 10000, month = number / 100 % 100, day = number % 100;
    if (number != 0 && (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)) {
      why = "not a date yyyymmdd";
      return false;
    }
    return PutFieldNumber(record, field,
                          static_cast<std::uint32_t>(year << 16 | month << 8 | day));
  }
  const bool isSigned = type == 'N' || type == 'C';
  const int bits = 8 * length;
  const long long low = isSigned ? -(1LL << (bits - 1)) : 0;
  const long long high = isSigned ? (1LL << (bits - 1)) - 1 : (1LL << bits) - 1;
  if (number < low || number > high) {
    why = "number out of range";
    return false;
  }
  return PutFieldNumber(record, field, static_cast<std::uint32_t>(number));
}

std::string FormatValue(const std::vector<std::uint8_t>& record, int field) {
  const char type = FieldType(field);
  if (IsTextType(type)) return GetFieldText(record, field);
  if (type == 'D') {
    const std::uint32_t d = GetFieldNumber(record, field);
    if (d == 0) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", d >> 16, (d >> 8) & 0xFF, d & 0xFF);
    return text;
  }
  if (type == 'N' || type == 'C') {
    const std::int32_t v = GetFieldSigned(record, field);
    return v == 0 ? "" : std::to_string(v);
  }
  const std::uint32_t v = GetFieldNumber(record, field);
  return v == 0 ? "" : std::to_string(v);
}

// The full DOS form of a directory given in the Windows character set, ending with a
// backslash, in the Windows character set again; empty with the reason when DOS cannot
// name it.
std::string FullDirectory(const std::string& dir, std::string& why) {
  const std::string dos = AnsiToOem(dir);
  if (OemToAnsi(dos) != dir) {
    why = "the directory " + dir + " holds a character that the DOS code page cannot name";
    return "";
  }
  auto full = dosfs::TrueName(dos);
  if (!full) {
    why = "the way to the directory " + dir + " does not exist";
    return "";
  }
  if (full->empty() || full->back() != '\\') *full += '\\';
  return OemToAnsi(*full);
}

bool FileExists(const std::string& directory, const std::string& name) {
  return dosfs::GetFileAttributes(AnsiToOem(directory + name)).has_value();
}

bool HoldsDataset(const std::string& directory) {
  for (int t = 0; t < kTableCount; ++t)
    if (FileExists(directory, DataFileName(t))) return true;
  return false;
}

bool WriteHostFile(const std::string& name, std::string_view text) {
  const std::string path = AnsiToOem(CurrentRequestState().dataDirectory + name);
  const int handle = dosfs::Open(path, dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate);
  if (handle < 0) return false;
  const long put = dosfs::Write(handle, text.data(), static_cast<std::uint32_t>(text.size()));
  dosfs::Close(handle);
  return put == static_cast<long>(text.size());
}

// A database id that every program can be given in a connection string: 1 to 10 characters,
// none that a command line or the connection string would split at.
std::string DatabaseIdProblem(const std::string& id) {
  const std::size_t limit = FieldLength(kControlDatabaseIdField) - 1u;
  if (id.empty() || id.size() > limit)
    return "the database id must have 1 to " + std::to_string(limit) + " characters: " + id;
  for (char c : id)
    if (c == ' ' || c == ':' || c == '/' || static_cast<unsigned char>(c) < 32)
      return "the database id " + id + " may hold no blank, colon, slash or control character";
  return "";
}

// The connection names the directory and the id with at most 67 characters, and the
// directory alone has at most 67 (with its backslash).
std::string DirectoryLengthProblem(const std::string& full, const std::string& id) {
  const std::size_t fits = std::min(kMaxDataDirectory, kMaxConnectString - 1 - id.size());
  if (full.size() <= fits) return "";
  return "the dataset directory " + full + " has " + std::to_string(full.size()) +
         " characters as a DOS path; the connection string (directory, colon and id " + id +
         ") allows at most " + std::to_string(fits);
}

// Puts field=value assignments into a record of the table; 0, or the exit code of a failure.
int PutAssignments(std::vector<std::uint8_t>& record, int table,
                   const std::vector<std::string>& assignments) {
  for (const std::string& a : assignments) {
    const std::size_t eq = a.find('=');
    long long field = 0;
    if (eq == std::string::npos || !ParseNumber(std::string_view(a).substr(0, eq), field) ||
        !FieldOfTable(table, static_cast<int>(field)))
      return Fail("not a field of " + std::string(TableName(table)) + ": " + a);
    std::string why;
    if (!PutValue(record, static_cast<int>(field), std::string_view(a).substr(eq + 1), why))
      return Fail(a + ": " + why);
  }
  return 0;
}

// The custom-field number of a CUSTOM record (its field 113) among the assignments, 0 when
// none is given: the types of its value fields follow that custom field.
int CustomNumberOf(const std::vector<std::string>& assignments) {
  const std::string prefix = std::to_string(kCustomNumberField) + "=";
  for (const std::string& a : assignments) {
    long long n = 0;
    if (a.starts_with(prefix) && ParseNumber(std::string_view(a).substr(prefix.size()), n))
      return static_cast<int>(n);
  }
  return 0;
}

int Create(const std::string& dir, const std::string& givenId, bool replace,
           const std::vector<std::string>& assignments) {
  std::string id(givenId);
  for (char& c : id) c = UpperChar(c);
  if (const std::string problem = DatabaseIdProblem(id); !problem.empty()) return Fail(problem);
  std::vector<std::uint8_t> control(RecordLength(kControl), 0);
  PutFieldNumber(control, kControlFormatField, 400);
  PutFieldText(control, kControlDatabaseIdField, id);
  PutFieldText(control, kControlCustomTypesField,
               std::string(kCustomFieldCount, LocalisedLetter(string_id::kTextType)));
  if (const int r = PutAssignments(control, kControl, assignments); r != 0) return r;
  // The directory may not exist yet: its full form is worked out before anything is made.
  std::string dosDir = dir;
  for (char& c : dosDir)
    if (c == '/') c = '\\';
  std::string planned;
  if (NormalisePath(dosDir, planned) != 0) return Fail("the directory " + dir + " cannot be named in DOS");
  if (planned.back() != '\\') planned += '\\';
  if (const std::string problem = DirectoryLengthProblem(planned, id); !problem.empty())
    return Fail(problem);
  if (MakeDirectories(AnsiToOem(dir)) != 0) return Fail("cannot make the directory " + planned);
  std::string why;
  const std::string full = FullDirectory(dir, why);
  if (full.empty()) return Fail(why);
  if (const std::string problem = DirectoryLengthProblem(full, id); !problem.empty())
    return Fail(problem);
  if (!replace && HoldsDataset(full))
    return Fail("the directory " + full + " already holds a dataset (--replace empties it)");
  CurrentRequestState().dataDirectory = full;
  for (int t = 0; t < kTableCount; ++t)
    if (CreateTableFiles(t) != 0) return Fail("cannot create " + full + DataFileName(t));

  DelocaliseRecord(kControl, control);
  ClientCursorState& cursor = CurrentRequestState().cursor;
  cursor.EnsureSavedKeyBlock();
  if (ExecRecordOp(cursor, OpAdd, kControl, control) != 0)
    return Fail("cannot write the CONTROL record of " + full);

  // The counters behind record 1 of control.dat: next document number 1, the rest 0.
  OpenTableFiles(kControl, 0);
  const int handle = DataFileHandle(kControl);
  std::uint8_t counters[14] = {};
  PutLe32(counters, 1);
  if (handle < 0 || dosfs::Seek(handle, kDocumentNumberAt, 0) < 0 ||
      dosfs::Write(handle, counters, sizeof counters) != static_cast<long>(sizeof counters))
    return Fail("cannot write the counters of " + full + "control.dat");
  CloseAllTableFiles();

  if (!WriteHostFile("stop.lst", kDefaultStopList) ||
      !WriteHostFile("ichar.lst", DefaultIcharList()))
    return Fail("cannot write stop.lst and ichar.lst in " + full);
  return 0;
}

// Opens the dataset through open_connection, with the id its CONTROL record holds.
int Connect(const std::string& dir) {
  std::string why;
  const std::string full = FullDirectory(dir, why);
  if (full.empty()) return Fail(why);
  if (!FileExists(full, DataFileName(kControl)))
    return Fail("no dataset in " + full + ": it holds no " + DataFileName(kControl));
  CurrentRequestState().dataDirectory = full;
  std::vector<std::uint8_t> control(RecordLength(kControl), 0);
  ClientCursorState& cursor = CurrentRequestState().cursor;
  cursor.EnsureSavedKeyBlock();
  OpenTableFiles(kControl, 0);
  const int read = ReadRecordAt(cursor, kControl, 1, control);
  CloseAllTableFiles();
  CurrentRequestState().dataDirectory.clear();
  if (read != 0) return Fail("no CONTROL record in " + full + DataFileName(kControl));
  const std::string target = full + ":" + GetFieldText(control, kControlDatabaseIdField);
  if (target.size() > kMaxConnectString)
    return Fail("the connection string " + target + " is longer than " +
                std::to_string(kMaxConnectString) + " characters");
  SetContextText(kCtxConnectString, target);
  if (open_connection() != 0) return Fail("cannot open " + target);
  return 0;
}

// The fields of key 1 of a record, as N=value, for a message about the record.
std::string KeyFieldsText(int table, const std::vector<std::uint8_t>& record) {
  std::string text;
  for (std::uint16_t f : KeyFields(table, 1)) {
    if (!text.empty()) text += ' ';
    text += std::to_string(f) + "=" + FormatValue(record, f);
  }
  return text;
}

int Add(const std::string& dir, int table, const std::vector<std::string>& assignments) {
  // The connection sets the dataset's custom-field types, which decide how values are read.
  if (const int r = Connect(dir); r != 0) return r;
  if (table == kCustom) SetLookupValueTypes(CustomNumberOf(assignments));
  std::vector<std::uint8_t> record(RecordLength(table), 0);
  if (const int r = PutAssignments(record, table, assignments); r != 0) {
    close_connection();
    return r;
  }
  const int status = AddTableRecord(table, record);
  const int error = ErrorNumber();
  close_connection();
  if (status != 0)
    return Fail("add to " + std::string(TableName(table)) + " (key " + KeyFieldsText(table, record) +
                ") failed: " + tools::ErrorNumberText(error));
  return 0;
}

int Dump(const std::string& dir, int table) {
  if (const int r = Connect(dir); r != 0) return r;
  std::vector<std::uint8_t> record(RecordLength(table), 0);
  CurrentRequestState().cursor.currentRecord[table] = 0;
  while (SendRecordOp(OpNextPhysical, table, record) == 0) {
    if (table == kCustom) SetLookupValueTypes(record[FieldOffset(kCustomNumberField)]);
    std::string line;
    for (std::uint16_t f : TableFields(table)) {
      const std::string value = FormatValue(record, f);
      if (value.empty()) continue;
      if (!line.empty()) line += '\t';
      line += std::to_string(f) + "=" + tools::AnsiToUtf8Escaped(value);
    }
    std::printf("%s\n", line.c_str());
  }
  close_connection();
  return 0;
}

// The command line in the Windows character set; false after naming what cannot be held.
bool ConvertArguments(int argc, char** argv, std::vector<std::string>& args) {
  for (int i = 0; i < argc; ++i) {
    std::string why;
    std::optional<std::string> ansi = tools::Utf8ToAnsi(argv[i], &why);
    if (!ansi) {
      std::fprintf(stderr, "qldataset: %s: %s\n", argv[i], why.c_str());
      return false;
    }
    args.push_back(std::move(*ansi));
  }
  return true;
}

int Run(int argc, char** argv) {
  if (tools::AsksForHelp(argc, argv)) return Usage(true);
  std::vector<std::string> args;
  if (!ConvertArguments(argc, argv, args)) return 1;
  if (args.size() < 3) return Usage();
  const std::string& command = args[1];
  const std::string& dir = args[2];
  // The localised letters of the custom-field types come from the string files.
  tools::OpenStringFilesBesideTool();
  if (command == "create") {
    std::string id;
    bool replace = false, hasId = false;
    std::vector<std::string> assignments;
    for (std::size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--replace") {
        replace = true;
      } else if (args[i] == "--id" && i + 1 < args.size() && !hasId) {
        id = args[++i];
        hasId = true;
      } else if (args[i].find('=') != std::string::npos && !args[i].starts_with("--")) {
        assignments.push_back(args[i]);
      } else {
        return Usage();
      }
    }
    if (!hasId) return Usage();
    return Create(dir, id, replace, assignments);
  }
  if (command != "add" && command != "dump") return Usage();
  if (args.size() < 4) return Usage();
  const int table = TableOf(args[3]);
  if (table < 0) return Fail("no such table: " + args[3]);
  if (command == "add") return Add(dir, table, std::vector<std::string>(args.begin() + 4, args.end()));
  if (args.size() == 4) return Dump(dir, table);
  return Usage();
}

}  // namespace
}  // namespace ql::core

int main(int argc, char** argv) {
  ql::tools::SetToolName("qldataset");
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  // Records change through the table operations, which index profiles and run events.
  ql::fulltext::RegisterFullTextServices();
  ql::storage::RegisterDocumentEvents();
  std::vector<std::uint8_t> image(ql::core::ContextSize(), 0);
  ql::core::CreateContext(image);
  return ql::core::RunWithRecoveryPoint([&] { return ql::core::Run(argc, argv); });
}
