// A program of the crash and contention tests: it changes and reads a dataset through the
// table operations and the request calls, on a connection of its own, as the programs do.
// Records are made from a number: a profile N (document N, name "Report number N", author
// "A" and N modulo 4, group N) or a RESTORE record N (document N, text "R" and N).
//
//   dataset_child seed DIR N              profiles and RESTORE records 1 .. N
//   dataset_child add DIR TABLE N         adds record N (TABLE: PROFILES or RESTORE)
//   dataset_child change DIR TABLE N M    record N becomes record M: every key moves
//   dataset_child delete DIR TABLE N
//   dataset_child write DIR FIRST MS      for MS ms adds profiles FIRST, FIRST + 1, ... and
//                                         deletes each third one again, printing "added N" and
//                                         "deleted N" once each is done
//   dataset_child walk DIR STABLE MS      for MS ms connects, walks PROFILES by index 1 forward
//                                         and by index 2 backward and disconnects, checking
//                                         that keys never repeat or go back and that profiles
//                                         1 .. STABLE are met once each; prints "walks K"
//
// The dataset's id is DOCS1. Exit code 0; 1 when an operation fails or a walk is wrong (the
// reason on standard error); 2 on bad usage; 144 after a fatal error; a crash point's code
// when QL_CRASH_AT names one.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/session_context.h"
#include "core/table_operations.h"
#include "fulltext/fulltext_services.h"
#include "platform/clock/clock.h"

namespace ql::core {
namespace dataset_child_forms {
using namespace noop;
void ShowErrorBox(const char* text, int) { std::fprintf(stderr, "box: %s\n", text ? text : ""); }
}  // namespace dataset_child_forms
#define QL_HOOK_FORM dataset_child_forms
QL_CLIENT_HOOKS(QL_FORWARD_HOOK)
}  // namespace ql::core

namespace {

using namespace ql::core;

constexpr int kDocumentField = 1;
constexpr int kAuthorField = 3;
constexpr int kNameField = 9;
constexpr int kGroupField = 40;
constexpr int kRestoreDocumentField = 272;
constexpr int kRestoreTextField = 274;

std::vector<std::uint8_t> RecordOf(int table, std::uint32_t n) {
  std::vector<std::uint8_t> record(RecordLength(table), 0);
  if (table == kProfiles) {
    PutFieldNumber(record, kDocumentField, n);
    PutFieldText(record, kNameField, "Report number " + std::to_string(n));
    PutFieldText(record, kAuthorField, "A" + std::to_string(n % 4));
    PutFieldNumber(record, kGroupField, n);
  } else {
    PutFieldNumber(record, kRestoreDocumentField, n);
    PutFieldText(record, kRestoreTextField, "R" + std::to_string(n));
  }
  return record;
}

int Failed(const std::string& what) {
  std::fprintf(stderr, "dataset_child: %s: status -1, error %d\n", what.c_str(), ErrorNumber());
  return 1;
}

bool Connect(const std::string& dir) {
  SetContextText(kCtxConnectString, dir + ":DOCS1");
  if (open_connection() == 0) return true;
  std::fprintf(stderr, "dataset_child: the connection to %s was refused\n", dir.c_str());
  return false;
}

// Makes record n of the table current, by key 1.
bool Find(int table, std::uint32_t n, std::vector<std::uint8_t>& record) {
  record = RecordOf(table, n);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  BuildKey(table, 1, key, record);
  return FindRecord(table, 1, key.data(), record) == 0;
}

int Add(int table, std::uint32_t n) {
  auto record = RecordOf(table, n);
  return AddTableRecord(table, record) == 0 ? 0 : Failed("add " + std::to_string(n));
}

int Change(int table, std::uint32_t n, std::uint32_t m) {
  std::vector<std::uint8_t> before;
  if (!Find(table, n, before)) return Failed("find " + std::to_string(n));
  auto after = before;
  auto fresh = RecordOf(table, m);
  for (int f : table == kProfiles ? std::vector<int>{kDocumentField, kNameField, kAuthorField, kGroupField}
                                  : std::vector<int>{kRestoreDocumentField, kRestoreTextField}) {
    const auto from = FieldBytes(fresh, f);
    std::copy(from.begin(), from.end(), FieldBytes(after, f).begin());
  }
  return ChangeTableRecord(table, before, after) == 0 ? 0 : Failed("change " + std::to_string(n));
}

int Delete(int table, std::uint32_t n) {
  std::vector<std::uint8_t> record;
  if (!Find(table, n, record)) return Failed("find " + std::to_string(n));
  return DeleteTableRecord(table) == 0 ? 0 : Failed("delete " + std::to_string(n));
}

bool Before(std::uint64_t deadline) { return ql::clock::TickMs() < deadline; }

int Write(std::uint32_t first, std::uint64_t ms) {
  const std::uint64_t deadline = ql::clock::TickMs() + ms;
  for (std::uint32_t n = first; Before(deadline); ++n) {
    if (Add(kProfiles, n) != 0) return 1;
    std::printf("added %u\n", n);
    if ((n - first) % 3 == 2) {
      if (Delete(kProfiles, n) != 0) return 1;
      std::printf("deleted %u\n", n);
    }
    std::fflush(stdout);
  }
  return 0;
}

// One walk of index `index` in one direction; "" or what was wrong.
std::string WalkOnce(int index, bool forward, std::uint32_t stable) {
  std::vector<std::uint8_t> record(RecordLength(kProfiles), 0);
  const int field = index == 1 ? kDocumentField : kGroupField;
  std::set<std::uint32_t> seen;
  std::uint32_t last = 0;
  int op = forward ? OpFirst : OpLast;
  while (StepRecord(op, kProfiles, index, record) == 0) {
    op = forward ? OpNext : OpPrev;
    const std::uint32_t value = GetFieldNumber(record, field);
    const std::string where = "index " + std::to_string(index) + ": " + std::to_string(value);
    if (!seen.insert(value).second) return where + " met twice";
    if (last != 0 && (forward ? value < last : value > last)) return where + " after " + std::to_string(last);
    last = value;
  }
  if (ErrorNumber() != (forward ? kErrEnd : kErrBeginning))
    return "index " + std::to_string(index) + ": the walk ended with " + std::to_string(ErrorNumber());
  for (std::uint32_t n = 1; n <= stable; ++n)
    if (!seen.count(n)) return "index " + std::to_string(index) + ": " + std::to_string(n) + " missed";
  return "";
}

int Walk(const std::string& dir, std::uint32_t stable, std::uint64_t ms) {
  const std::uint64_t deadline = ql::clock::TickMs() + ms;
  int walks = 0;
  while (Before(deadline)) {
    if (!Connect(dir)) return 1;
    for (const auto& [index, forward] : {std::pair{1, true}, std::pair{2, false}}) {
      const std::string fault = WalkOnce(index, forward, stable);
      if (!fault.empty()) {
        std::fprintf(stderr, "dataset_child: %s\n", fault.c_str());
        return 1;
      }
    }
    close_connection();
    ++walks;
  }
  std::printf("walks %d\n", walks);
  return 0;
}

int TableOf(const std::string& name) { return name == "PROFILES" ? kProfiles : name == "RESTORE" ? kRestore : -1; }

int Run(const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  const std::string& verb = args[0];
  const std::string& dir = args[1];
  auto number = [&](std::size_t i) { return static_cast<std::uint32_t>(std::strtoul(args[i].c_str(), nullptr, 10)); };
  if (verb == "walk" && args.size() == 4) return Walk(dir, number(2), number(3));
  if (!Connect(dir)) return 1;
  int result = 2;
  if (verb == "seed") {
    result = 0;
    for (std::uint32_t n = 1; n <= number(2) && result == 0; ++n)
      result = Add(kProfiles, n) != 0 || Add(kRestore, n) != 0 ? 1 : 0;
  } else if (verb == "write" && args.size() == 4) {
    result = Write(number(2), number(3));
  } else if (args.size() >= 4 && TableOf(args[2]) >= 0) {
    const int table = TableOf(args[2]);
    if (verb == "add") result = Add(table, number(3));
    if (verb == "delete") result = Delete(table, number(3));
    if (verb == "change" && args.size() == 5) result = Change(table, number(3), number(4));
  }
  close_connection();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  SetFlavour(BuildKind::Windows);
  ql::fulltext::RegisterFullTextServices();
  std::vector<std::uint8_t> image(ContextSize(), 0);
  CreateContext(image);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunWithRecoveryPoint([&] { return Run(args); });
}
