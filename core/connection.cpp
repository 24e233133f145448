/*
 * Opens and closes the session's one connection to a dataset, and finds the connection string and
 * the journal setting that go with it. GetDataPath stores the string in the context, from the
 * command line or the datapath file; open_connection reads it there, opens a transport, checks the
 * database, counts the session and then loads what depends on the dataset. RequestState carries
 * the progress: transportType is kTransportNone while closed, positive while open and negated
 * after a failed attempt. close_connection reads that sign to decide what has to be undone, so
 * each failure path must set it before returning.
 */
#include "core/connection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/client_requests.h"
#include "core/code_pages.h"
#include "core/collation.h"
#include "core/connection_string.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/fil_transport.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/lookup_caches.h"
#include "core/program_id.h"
#include "core/record_fields.h"
#include "core/request_block.h"
#include "core/request_messages.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

constexpr int kBoxWithCaption = 2;
constexpr int kBoxWithoutCaption = 0;
constexpr std::array<int, 3> kSecurityWordIds{3647, 3649, 3648};

// The message, followed by what it is about (a connection string, directory or name).
void ShowMessage(int id, int mode, std::string_view about = {}) {
  std::string text = RequestMessage(id);
  // The combined text, such as "message: name", goes both to the last error and to the box, so the
  // two agree.
  if (!about.empty()) text += ": " + std::string(about);
  SetLastErrorText(text);
  hooks::ShowErrorBox(text.c_str(), mode);
}

std::string ContextTextOrEmpty(int id) { return ContextExists() ? GetContextText(id) : ""; }

void SetContextTextIfAny(int id, std::string_view text) {
  if (ContextExists()) SetContextText(id, text);
}

// A security word may be neither a user id nor a group id of the dataset.
bool IsSecurityWordTaken(const std::string& word) {
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::vector<std::uint8_t> user(RecordLength(kUsers), 0);
  PutFieldText(user, TableFields(kUsers)[0], word);
  // A word from which no key can be built counts as not taken.
  if (BuildKey(kUsers, 1, key, user) < 0) return false;
  return SeekRecord(kUsers, 1, key.data()) != -1;
}

// Seeks the word in the first field of kSecUser, then rereads the record and compares its stored
// text with the word. That comparison decides, not the result of FindRecord, so landing on a
// record with another name does not count as a match.
bool IsSecurityWordAGroup(const std::string& word) {
  std::array<std::uint8_t, kKeyBufferSize> key{};
  std::vector<std::uint8_t> member(RecordLength(kSecUser), 0);
  const int groupField = TableFields(kSecUser)[0];
  PutFieldText(member, groupField, word);
  if (BuildKey(kSecUser, 1, key, member) < 0) return false;
  std::vector<std::uint8_t> found(RecordLength(kSecUser), 0);
  FindRecord(kSecUser, 1, key.data(), found);
  if (SendRecordOp(OpReread, kSecUser, found) != 0) return false;
  const std::string stored = GetFieldText(found, groupField);
  return CollateCompare(stored.c_str(), word.c_str()) == 0;
}

// Needs an open connection, since both tests read dataset tables. The first word that is taken
// ends the check with a message and -1.
int CheckSecurityWords(const std::array<std::string, 3>& words) {
  for (const std::string& word : words) {
    if (IsSecurityWordTaken(word)) {
      ShowMessage(837, kBoxWithCaption);
      return -1;
    }
  }
  for (const std::string& word : words) {
    if (IsSecurityWordAGroup(word)) {
      ShowMessage(837, kBoxWithCaption);
      return -1;
    }
  }
  return 0;
}

// The caller tests only for a result other than 0, so the hooks' own codes pass through unchanged.
// In host mode server holds the whole connection string and path is empty.
int OpenTransport(int type, const std::string& server, const std::string& path) {
  switch (type) {
    case kTransportFil: return OpenFilTransport(server, path) == 0 ? 0 : -1;
    case kTransportSpx: return hooks::OpenSpxTransport(server.c_str(), path.c_str());
    case kTransportTcp: return hooks::OpenTcpTransport(server.c_str(), path.c_str());
    case kTransportDecnet: return hooks::OpenDecnetTransport(server.c_str(), path.c_str());
    case kTransportHost: return hooks::OpenHostTransport(server.c_str(), path.c_str());
    case kTransportPipe: return hooks::OpenPipeTransport(server.c_str(), path.c_str());
    default: return -1;
  }
}

// kTransportHost has no case and would answer false; host mode never asks, because it leaves the
// slot at -1.
bool IsTransportPresent(int type) {
  switch (type) {
    case kTransportFil: return IsFilTransportAvailable() != 0;
    case kTransportSpx: return hooks::IsSpxTransportAvailable() != 0;
    case kTransportTcp: return hooks::IsTcpTransportAvailable() != 0;
    case kTransportDecnet: return hooks::IsDecnetTransportAvailable() != 0;
    case kTransportPipe: return hooks::IsPipeTransportAvailable() != 0;
    default: return false;
  }
}

// Expects the positive type. A negated one would fall into the default case and close nothing,
// which is why close_connection removes the sign first.
void CloseTransport(int type) {
  switch (type) {
    case kTransportFil: CloseFilTransport(); break;
    case kTransportSpx: hooks::CloseSpxTransport(); break;
    case kTransportTcp: hooks::CloseTcpTransport(); break;
    case kTransportDecnet: hooks::CloseDecnetTransport(); break;
    case kTransportHost: hooks::CloseHostTransport(); break;
    case kTransportPipe: hooks::ClosePipeTransport(); break;
    default: break;
  }
}

// The steps of open_connection up to the session count; the result so far.
int OpenAndCheck(RequestState& state, std::array<std::string, 3>& words) {
  // Fetched on every open, even when the comparison below is skipped, because open_connection
  // passes the words on to CheckSecurityWords.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = RequestMessage(kSecurityWordIds[i]);
  if (!state.securityWordsChecked) {
    // Set before comparing, so the words are compared with each other once per RequestState,
    // whatever the outcome.
    state.securityWordsChecked = true;
    for (std::size_t i = 0; i < words.size(); ++i)
      for (std::size_t j = i + 1; j < words.size(); ++j)
        if (CollateCompare(words[i].c_str(), words[j].c_str()) == 0) {
          ShowMessage(836, kBoxWithCaption);
          return -1;
        }
  }

  const std::string connect = ContextTextOrEmpty(kCtxConnectString);
  const bool hostMode = ContextExists() && GetContextWord(kCtxHostMode) != 0;
  std::string server, path, databaseId;
  int slot = -1;
  // Host mode does not parse the connection string: it goes to the transport whole, and databaseId
  // stays empty.
  if (hostMode) {
    state.transportType = kTransportHost;
    server = connect;
    SetContextTextIfAny(kCtxScopeNames, "***");
    if (ContextExists()) {
      std::string kind = GetContextText(kCtxScopeKind);
      const std::string letter = RequestMessage(3695);
      // Only the first character is replaced and the rest of the text is kept; an empty text is
      // first given one character so that there is something to replace.
      if (kind.empty()) kind = " ";
      kind[0] = letter.empty() ? ' ' : letter[0];
      SetContextText(kCtxScopeKind, kind);
    }
  } else {
    const auto target = ParseConnectionString(connect);
    if (!target || target->databaseId.empty()) {
      // An id that is missing or does not fit its 11 bytes names no dataset.
      state.transportType = -kTransportFil;
      ShowMessage(567, kBoxWithoutCaption, "\"" + connect + "\"");
      return -1;
    }
    server = target->server;
    path = target->path;
    databaseId = target->databaseId;
    slot = target->transportSlot;
    // A string that names no transport has a negative slot and uses the local one.
    state.transportType = slot < 0 ? kTransportFil : TransportTypeOfSlot(slot);
  }

  // Lookups cached under an earlier connection may belong to another dataset, so they go before
  // the new one is read.
  InvalidateLookupCaches();

  // Only a transport named in the string is tested for presence; the local default goes straight
  // to the open, which reports its own failure.
  if (slot >= 0 && !IsTransportPresent(state.transportType)) state.transportType = kTransportNone;
  if (state.transportType == kTransportNone) {
    // Shows the part after the last colon. Without a colon rfind gives npos, and npos + 1 is 0, so
    // the whole string is shown.
    ShowMessage(568, kBoxWithCaption, connect.substr(connect.rfind(':') + 1));
    return -1;
  }
  if (OpenTransport(state.transportType, server, path) != 0) {
    // The negated type records a failed attempt: close_connection still closes the transport of
    // that type but sends no session leave.
    state.transportType = -state.transportType;
    // The local transport's text names no directory; the other transports name their own.
    std::string text = LastErrorText();
    if (state.transportType == -kTransportFil) {
      // A colon is added only between two parts: "a" and "b" give "a:b", "a" alone gives "a", and
      // with both empty the text falls back to "data\".
      const std::string where = server.empty() || path.empty() ? server + path : server + ":" + path;
      text += ": " + (where.empty() ? std::string("data\\") : where);
    }
    SetLastErrorText(text);
    hooks::ShowErrorBox(text.c_str(), kBoxWithCaption);
    return -1;
  }
  if (state.transportType == kTransportFil) {
    // The local transport replaces the caller's string by data directory and database id, so later
    // readers of the context, the messages below among them, see the dataset really opened. The
    // length is tested before storing, since a shortened string could name another dataset.
    const std::string rewritten = state.dataDirectory + ":" + databaseId;
    if (rewritten.size() > kMaxConnectString) {
      state.transportType = -state.transportType;
      ShowMessage(663, kBoxWithCaption, rewritten);
      return -1;
    }
    SetContextTextIfAny(kCtxConnectString, rewritten);
    SetContextTextIfAny(kCtxDataDirectory, state.dataDirectory);
  }

  state.cursor.EnsureSavedKeyBlock();
  const int check = CheckDatabase(400, databaseId);
  // Every answer below 400 refuses the connection, 0 and negative ones included; 400 itself
  // passes.
  if (check == 0 || check < 400) {
    state.transportType = -state.transportType;
    ShowMessage(569, kBoxWithoutCaption, ContextTextOrEmpty(kCtxConnectString));
    return -1;
  }
  const int counted = RegisterSession();
  state.sessionCounted = counted == 0;
  // kProgramRebuild and kProgram18 go on even when the session could not be counted.
  // sessionCounted is then false, so closing sends no leave for a session that was never
  // registered.
  if (counted != 0 && ProgramId() != kProgramRebuild && ProgramId() != kProgram18) {
    state.transportType = -state.transportType;
    ShowMessage(613, kBoxWithoutCaption, ContextTextOrEmpty(kCtxConnectString));
    return -1;
  }
  return 0;
}

}  // namespace

// Answers 0 when the connection is ready, else -1. A failure inside OpenAndCheck closes everything
// again; a security word found in the dataset also gives -1 but leaves the connection open, so
// close_connection must still be called before the next open.
int open_connection() {
  RequestState& state = CurrentRequestState();
  if (state.transportType != kTransportNone)
    FatalError(kFatalWithText,
               "Programmer error: open_connection called\nwithout call to close_connection");
  // Registered before the transport opens, so that the closer is already known if a later step
  // fails.
  SetConnectionCloser(&close_connection);
  std::array<std::string, 3> words;
  int result = OpenAndCheck(state, words);
  if (result == -1) {
    close_connection();
    return -1;
  }
  // The control record must be read first, as the custom field types are taken from it. Host mode
  // skips the security words, and the journal setting is read only once all checks have passed.
  ReadControlRecord(state.controlRecord);
  SetCustomFieldTypes();  // the custom fields take the types of this dataset's CONTROL record
  if (std::abs(state.transportType) != kTransportHost) result = CheckSecurityWords(words);
  if (result == 0) ReadJournalConfig();
  return result;
}

void close_connection() {
  RequestState& state = CurrentRequestState();
  // Sending the leave below can lead back here; the nested call returns at once and leaves the
  // cleanup to the outer one.
  if (state.closingConnection) return;
  state.closingConnection = true;
  int type = state.transportType;
  // The connection ends closed also when a fatal error unwinds out of the session leave to a
  // DOS entry, whose session goes on and may open it again.
  struct CloseOnExit {
    RequestState& state;
    int type;
    ~CloseOnExit() {
      CloseTransport(type);
      state.sessionCounted = false;
      state.dataDirectory.clear();
      state.closingConnection = false;
      state.transportType = kTransportNone;
    }
  } closing{state, type < 0 ? -type : type};
  // The leave needs a working transport, so it is sent here, before the destructor of closing
  // shuts the transport. It goes out only for a session that was counted on a connection that
  // opened fully.
  if (type > kTransportNone && state.sessionCounted) {
    std::vector<std::uint8_t> block(kRequestBlockSize, 0);
    PackRequest(state, OpSessionLeave, 0, 0, 0, nullptr, nullptr, 0, block);
    SendRequest(block);
  }
}

// Without a context the journal counts as off, and SetJournalOn does nothing.
bool IsJournalOn() { return ContextExists() && GetContextWord(kCtxJournalOn) == 1; }

void SetJournalOn(bool on) {
  if (ContextExists()) SetContextWord(kCtxJournalOn, on ? 1 : 0);
}

// Searches duroruv.cfg for the text "name=value" built from two messages, ignoring case and at any
// position, not just at the start of a line. The file is read in chunks, and a missing or empty
// file turns the journal off.
void ReadJournalConfig() {
  const std::string entry = RequestMessage(3979) + "=" + RequestMessage(3630);
  const std::size_t n = entry.size();
  constexpr std::size_t kBlock = 64000;
  std::vector<std::uint8_t> block(kBlock + 1, 0);
  bool found = false;
  std::size_t kept = 0;  // bytes carried over from the end of the previous chunk
  std::uint32_t offset = 0;
  for (;;) {
    // Leaves room for the carried bytes: with an entry of 20 characters it asks for 63980, and
    // with 19 carried over the block holds at most 63999.
    const std::size_t ask = kBlock - n;
    const long got = ReadDataFileAt("duroruv.cfg", std::span(block).subspan(kept, ask), offset);
    if (got <= 0) break;
    const std::size_t have = kept + static_cast<std::size_t>(got);
    const char* text = reinterpret_cast<const char*>(block.data());
    for (std::size_t at = 0; at + n <= have && !found; ++at)
      found = CollateCompareNoCaseN(text + at, entry.c_str(), n) == 0;
    // A chunk shorter than asked for is the last one.
    if (found || static_cast<std::size_t>(got) < ask) break;
    offset += static_cast<std::uint32_t>(got);
    // Carrying n - 1 bytes catches an entry split between chunks. If 15 of its 20 characters end a
    // chunk, the 19 bytes moved to the front hold them from index 4, and the next read adds the
    // other 5. The "=" keeps n at 1 or more, so n - 1 cannot wrap.
    kept = std::min(n - 1, have);
    std::memmove(block.data(), block.data() + have - kept, kept);
  }
  SetJournalOn(found);
}

// A buffer that already holds text is kept and the file is not read. Otherwise the file is sought
// beside the program: "C:\APP\P.EXE" leads to "C:\APP\datapath", and a program path without a
// separator to "datapath" alone. Control bytes at the end, such as a line break, are cut off.
void LoadDataPathFile(std::string_view programPath, std::string& buffer, bool mustHave) {
  if (buffer.empty()) {
    const std::size_t cut = programPath.find_last_of("\\/");
    const std::string path =
        (cut == std::string_view::npos ? std::string() : std::string(programPath.substr(0, cut + 1))) +
        "datapath";
    const int handle = dosfs::Open(path, dosfs::kRead);
    if (handle >= 0) {
      char text[80] = {};
      const long got = dosfs::Read(handle, text, 79);
      dosfs::Close(handle);
      if (got > 0) buffer = OemToAnsi(std::string_view(text, static_cast<std::size_t>(got)));
    }
    while (!buffer.empty() && static_cast<unsigned char>(buffer.back()) < 0x20) buffer.pop_back();
  }
  // An overlong text is dropped rather than shortened, and then counts as missing.
  if (buffer.size() > kMaxConnectString) buffer.clear();
  if (buffer.empty() && mustHave) FatalError(-9);
}

// Expects the program's path in arguments[0] and looks for the option from the next one on; the
// first match wins. The option is known in all lower or all upper case, not mixed.
void GetDataPath(std::span<const char* const> arguments, bool mustHave) {
  std::string option = RequestMessage(3746).substr(0, 20);
  std::string lower = option, upper = option;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string value;
  bool given = false;
  for (std::size_t i = 1; i < arguments.size() && !given; ++i) {
    std::string_view arg(arguments[i]);
    arg = arg.substr(0, 158);
    if (!arg.empty() && (arg.front() == '/' || arg.front() == '-')) arg.remove_prefix(1);
    for (const std::string& name : {lower, upper}) {
      // An empty option text would match every argument at position 0, so it is skipped.
      const std::size_t at = name.empty() ? std::string_view::npos : arg.find(name);
      if (at == std::string_view::npos) continue;
      std::string_view rest = arg.substr(at + name.size());
      // The value ends at the next slash: were the option "path=", the argument "/path=a:b/x"
      // would give "a:b".
      rest = rest.substr(0, rest.find('/'));
      value = std::string(rest.substr(0, 78));
      given = true;
      break;
    }
  }
  // The file is consulted only when no argument named the option; an option with an empty value
  // still counts as given.
  if (!given) LoadDataPathFile(arguments.empty() ? "" : arguments[0], value, mustHave);
  if (value.size() > kMaxConnectString) {
    // Cutting the path would name another dataset.
    value.clear();
    if (mustHave) FatalError(-9);
  }
  SetContextTextIfAny(kCtxConnectString, value);
}

}  // namespace ql::core
