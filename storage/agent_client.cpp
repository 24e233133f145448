/*
 * Reaches files on a server through the agent running there, over IPX or a named pipe, and falls
 * back on ordinary drive mappings for the bytes the agent does not copy itself.
 * ChooseAgentTransport turns a path into a server and the name used there, and the single requests
 * go out through Request. AgentConnect and AgentRelease form a pair around the use of a document,
 * tied together by a token in the connect text and a use count per staged copy. CopyThroughAgent
 * decides which side of a copy the agent handles. One module-wide state holds the counts, the
 * cached network tests and the current command.
 */
#include "storage/agent_client.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "core/byte_order.h"
#include "core/code_pages.h"
#include "core/fatal_error.h"
#include "core/format_text.h"
#include "core/settings_table.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "storage/agent_transport.h"
#include "storage/connect_text.h"
#include "storage/credential_dialog.h"
#include "storage/credential_scrambler.h"
#include "storage/dos_network_calls.h"
#include "storage/location_connect.h"
#include "storage/network_client.h"
#include "storage/storage_services.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

namespace msg = oam_message;

constexpr int kUseNetDllSetting = 19;
constexpr int kMissingEntry = 801;
constexpr int kStagedNotReturned = 843;
constexpr int kStagedTNotReturned = 844;
constexpr int kStagedReleaseFailed = 17;
constexpr std::uint16_t kDirectoryAttribute = 0x10;
constexpr std::size_t kAttributesAt = 42;
constexpr std::size_t kServerTimeAt = 71;

// An empty optional means the question has not been asked yet; the first answer is kept until
// ResetAgentClient. The command pointer is borrowed from the innermost AgentCommandScope.
struct AgentState {
  std::optional<bool> ipx, redirector, allowed;
  std::map<std::string, int> references;  // staged path -> uses
  int connection = 0;                     // the agent's server connection this module attached
  const OamContext* command = nullptr;
  int offDepth = 0;
};

AgentState& State() {
  static AgentState state;
  return state;
}

bool IpxPresent() {
  auto& s = State();
  if (!s.ipx) s.ipx = IsIpxInstalled();
  return *s.ipx;
}
bool RedirectorPresent() {
  auto& s = State();
  if (!s.redirector) s.redirector = IsRedirectorInstalled();
  return *s.redirector;
}
bool AgentAllowed() {
  auto& s = State();
  if (!s.allowed) {
    char value[16] = {};
    core::ReadSetting(kUseNetDllSetting, value, sizeof value);
    // With no value set the agent is allowed; a value other than TRUE, in either case, forbids it.
    s.allowed = value[0] == '\0' || EqualNoCase(value, "TRUE");
  }
  return *s.allowed;
}

std::string FileNameOf(std::string_view path) {
  // The colon counts as a separator too, so "C:A.TXT" gives "A.TXT".
  const auto cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}
std::string DirectoryOf(const std::string& path) {
  const auto cut = path.rfind('\\');
  // Keeps the final backslash, so a file name can be appended directly. A path without a backslash
  // comes back whole.
  return cut == std::string::npos ? path : path.substr(0, cut + 1);
}

bool ExistsLocally(const std::string& path) {
  return dosfs::GetFileAttributes(core::AnsiToOem(path)).has_value();
}
void RemoveLocally(const std::string& path) {
  const std::string dos = core::AnsiToOem(path);
  // DOS refuses to delete a read-only file, so that attribute is cleared first.
  if (const auto attributes = dosfs::GetFileAttributes(dos))
    dosfs::SetFileAttributes(dos, *attributes & ~dosfs::kAttrReadOnly);
  dosfs::DeleteFile(dos);
}

// One request to the agent of `path`; the reply's result, or the transport's failure.
int Request(std::string_view path, int code, std::string_view second, std::uint16_t argument,
            std::span<std::uint8_t> answer, std::uint16_t& value) {
  const auto agent = ChooseAgentTransport(path);
  // 2 means that no agent stands behind the path. It differs from -1, the agent's own refusal, and
  // AgentConnect relies on telling the two apart.
  if (!agent) return 2;
  return SendAgentRequest(agent->transport, agent->server,
                          {code, agent->ServerSideName(), std::string(second), argument}, answer, value);
}

// Request 1: the reply's result (0, or -1 when the agent has no information, as for a file
// that is not there), or the transport's failure when the agent could not be asked.
int RequestFileInfo(std::string_view path, FileInfoRecord& info, std::int64_t* serverTime) {
  // Cleared first, so a failed request leaves a record of zeros and not the caller's old values.
  info.fill(0);
  std::array<std::uint8_t, kAgentAnswerSize> data{};
  std::uint16_t value = 0;
  if (const int answer = Request(path, agent_request::kFileInfo, "", 0, data, value); answer != kAgentSuccess)
    return answer;
  // The record's words from the answer's words 0, 2, 4, 5, 6, 8, 9, its four times from word 11.
  constexpr std::size_t kWords[] = {0, 2, 4, 5, 6, 8, 9};
  // The seven words fill bytes 0 to 13 and the copy below fills 14 to 29. That puts the size at
  // 14, the access time at 18 and the change time at 22, the offsets used further down.
  for (std::size_t i = 0; i < 7; ++i) core::PutLe16(info.data() + 2 * i, core::GetLe16(data.data() + 2 * kWords[i]));
  std::copy_n(data.begin() + 22, 16, info.begin() + 14);
  if (serverTime != nullptr) *serverTime = core::GetLe32(data.data() + kServerTimeAt);
  return kAgentSuccess;
}

// The upper-case agent forms of the companion files' names (".ALL" for ".wk1" and so on).
std::vector<std::string> AgentCompanions(std::string_view path) {
  std::vector<std::string> names;
  for (std::string ext : CompanionExtensions(path)) {
    UpperInPlace(ext);
    names.push_back(WithExtension(path, ext));
  }
  return names;
}


}  // namespace

// Over IPX this gives "SRV/VOL:DIR\A.TXT". For the pipe, server already begins with two
// backslashes, so the result is a full "\\SRV\PUB\A.TXT".
std::string AgentPath::ServerSideName() const {
  return server + (transport == kAgentTransportIpx ? "/" : "\\") + rest;
}

// Splits a drive path, a "\\SERVER\VOLUME" path or a volume path into server and "VOL:..." form,
// in upper case. Both arguments change just before a true return; on false they are as they came,
// and the caller can try another network.
bool ParseCvPath(std::string& path, std::string& server) {
  NetworkClient client;
  if (!client.Loaded()) return false;
  if (!client.Missing().empty()) {
    core::FatalError(core::kFatalWithText,
                     core::FormatText("%s: %s", Services().GetString(kMissingEntry).c_str(), client.Missing().c_str()));
  }
  const CvCalls& cv = client.Cv();
  std::string upper = path;
  UpperInPlace(upper);
  std::replace(upper.begin(), upper.end(), '/', '\\');
  if (upper.size() >= 2 && upper[1] == ':' && std::isalpha(static_cast<unsigned char>(upper[0]))) {
    corvanet::CVDriveStatus status;
    // Drives are numbered from 1 for A. A drive that is local or belongs to another network ends
    // here with false.
    if (cv.CVGetDriveStatus(upper[0] - 'A' + 1, corvanet::kCvFormServer, &status) != 0 ||
        (status.flags & corvanet::kCvDriveCorvanet) == 0)
      return false;
    // "SERVER\VOL:DIR": the server, and the drive's root directory before the path's rest.
    const auto cut = status.rootPath.find('\\');
    if (cut == std::string::npos) return false;
    server = status.rootPath.substr(0, cut);
    std::string root = status.rootPath.substr(cut + 1);
    std::string rest = upper.substr(2);
    // The rest is joined to the drive's root with exactly one backslash: with root "SRV\VOL:DOCS",
    // "F:\A.TXT" gives server "SRV" and path "VOL:DOCS\A.TXT". "F:A.TXT" gives the same, as the
    // drive's current directory is not consulted.
    if (!rest.empty() && rest[0] != '\\') rest = "\\" + rest;
    if (!root.empty() && root.back() == '\\') root.pop_back();
    path = root + rest;
    return true;
  }
  if (upper.starts_with("\\\\")) {
    const auto serverEnd = upper.find('\\', 2);
    if (serverEnd == std::string::npos) return false;
    const std::string name = upper.substr(2, serverEnd - 2);
    std::uint8_t address[corvanet::kCvSegmentSize] = {};
    // The address itself is not used. Reading it shows whether this network knows the server; if
    // not, the name may still belong to the redirector.
    if (cv.CVReadPropertyValue(cv.CVGetDefaultConnectionID(), name, corvanet::kCvTypeFileServer, "NET_ADDRESS", 1,
                               address, nullptr, nullptr) != 0)
      return false;
    const std::string rest = upper.substr(serverEnd + 1);
    const auto volumeEnd = rest.find('\\');
    const std::string volume = rest.substr(0, volumeEnd);
    if (volume.empty()) return false;
    server = name;
    // "\\SRV\VOL\DIR\A.TXT" becomes "VOL:\DIR\A.TXT" on SRV, and a bare "\\SRV\VOL" becomes
    // "VOL:\".
    path = core::FormatText("%s:\\%s", volume.c_str(),
                            volumeEnd == std::string::npos ? "" : rest.substr(volumeEnd + 1).c_str());
    return true;
  }
  // "SERVER\VOL:PATH" or "VOL:PATH" on the default server.
  const auto colon = upper.find(':');
  // Fewer than two characters before the colon cannot be a volume name here; that form is left to
  // drive letters.
  if (colon == std::string::npos || colon < 2) return false;
  std::string named;
  const std::string_view stripped = cv.CVStripServerOffPath(upper, &named);
  if (!named.empty()) {
    server = named;
    path = std::string(stripped);
    return true;
  }
  corvanet::CVPathParts parts;
  if (cv.CVParsePath(upper, &parts) != 0 || parts.server.empty()) return false;
  server = parts.server;
  path = core::FormatText("%s:%s", parts.volume.c_str(), parts.directory.c_str());
  return true;
}

// Resolves the path to its true name and accepts it when that is a network name. The server keeps
// its leading backslashes: "\\SRV\PUB\A.TXT" gives "\\SRV" and "PUB\A.TXT".
bool GetServerOfTrueName(std::string_view path, std::string& server, std::string& rest) {
  std::string name;
  if (GetTrueName(path, name) != 0 || !name.starts_with("\\\\")) return false;
  const auto cut = name.find_first_of("\\/", 2);
  // A separator directly after the two backslashes means an empty server name.
  if (cut == 2) return false;
  server = name.substr(0, cut);
  rest = cut == std::string::npos ? "" : name.substr(cut + 1);
  return true;
}

std::optional<AgentPath> ChooseAgentTransport(std::string_view path) {
  AgentPath out;
  std::string working(path);
  // IPX is tried first, on a copy, because ParseCvPath rewrites its argument. The redirector test
  // then works from the original path.
  if (IpxPresent() && ParseCvPath(working, out.server)) {
    out.transport = kAgentTransportIpx;
    out.rest = working;
  } else if (RedirectorPresent() && GetServerOfTrueName(path, out.server, out.rest)) {
    out.transport = kAgentTransportPipe;
  } else {
    return std::nullopt;
  }
  // A forbidden agent changes the transport but still gives a result, so IsRemotePath stays true
  // for the path.
  if (!AgentAllowed()) out.transport = kAgentTransportNone;
  return out;
}

bool IsRemotePath(std::string_view path) { return ChooseAgentTransport(path).has_value(); }

// Scopes nest: the destructor puts back the outer command. The context is kept by address and must
// outlive the scope.
AgentCommandScope::AgentCommandScope(const OamContext& context) : outer_(State().command) {
  State().command = &context;
}
AgentCommandScope::~AgentCommandScope() { State().command = outer_; }
// A counter and not a flag, so the agent comes back on when the outermost of several nested
// AgentOff objects is gone.
AgentOff::AgentOff() { ++State().offDepth; }
AgentOff::~AgentOff() { --State().offDepth; }

bool AgentRoutes(std::string_view path) {
  const AgentState& s = State();
  // The path is looked up last, since that may ask the network; the cheap tests spare the call
  // when the agent is not in use.
  return s.command != nullptr && s.command->switches.useAgent && s.offDepth == 0 && IsRemotePath(path);
}

// Answers 0 when logged in, 2 without a usable network client, 6 when attaching fails and 5 when
// the login fails. The connection is non-zero just when this call made the attachment, and then
// the caller has to detach it.
int AttachAgentServer(std::string_view server, std::string& connectText, int& connection, bool& asked) {
  connection = 0;
  NetworkClient client;
  if (!client.Usable()) return 2;
  const CvCalls& cv = client.Cv();
  const std::string name(server);
  int handle = 0;
  const int attached = cv.CVAttachToFileServer(name, corvanet::kCvAttachDefaultModule, &handle);
  if (attached != 0 && attached != corvanet::kCvAlreadyDone) return 6;
  // An attachment that was there before belongs to someone else: it is neither undone after a
  // failed login nor reported to the caller.
  const bool ours = attached == 0;
  if (LoginToCorvanetServer(cv, name, handle, connectText, asked) != 0) {
    if (ours) cv.CVDetachFromFileServer(handle);
    return 5;
  }
  if (ours) connection = handle;
  return 0;
}

void DetachAgentServer(int connection) {
  if (connection == 0) return;
  NetworkClient client;
  if (client.Usable()) client.Cv().CVDetachFromFileServer(connection);
}

// Does nothing and answers 0 for paths not served over IPX. A release detaches the remembered
// connection and needs no login.
int ConnectAgentServer(std::string_view path, OamContext& context, bool release) {
  const auto agent = ChooseAgentTransport(path);
  if (!agent || agent->transport != kAgentTransportIpx) return 0;
  AgentState& s = State();
  if (release) {
    DetachAgentServer(s.connection);
    s.connection = 0;
    return 0;
  }
  int connection = 0;
  const int answer = AttachAgentServer(agent->server, context.connectText, connection, context.asked);
  if (answer == 0 && connection != 0) s.connection = connection;
  return answer;
}

int AgentFileInfo(std::string_view path, FileInfoRecord& info, std::int64_t* serverTime) {
  return RequestFileInfo(path, info, serverTime) == kAgentSuccess ? 0 : OamFail(msg::kNoFileInformation);
}

// Two different messages: one when the request fails, the other when the agent answers but the
// directory bit is not set.
int AgentDirectoryTest(std::string_view directory) {
  std::array<std::uint8_t, kAgentAnswerSize> data{};
  std::uint16_t value = 0;
  if (Request(directory, agent_request::kDirectoryTest, "", 0, data, value) != 0) return OamFail(msg::kDirectoryMissing);
  if ((core::GetLe16(data.data() + kAttributesAt) & kDirectoryAttribute) == 0) return OamFail(msg::kAgentDirectory);
  return 0;
}

// Announces the start of an access for the file and its companions. The companions' answers are
// dropped, so the result and the value are those of the main file.
int AgentFileRequest3(std::string_view path, int argument, std::uint16_t& value) {
  const int answer = Request(path, agent_request::kBeginAccess, "", static_cast<std::uint16_t>(argument), {}, value);
  for (const std::string& companion : AgentCompanions(path)) {
    std::uint16_t ignored = 0;
    Request(companion, agent_request::kBeginAccess, "", static_cast<std::uint16_t>(argument), {}, ignored);
  }
  return answer;
}

int AgentFileTime(std::string_view path, const FileInfoRecord* times) {
  // The text is the access and change times in decimal, parted by a space. Without times an empty
  // text goes out.
  const std::string text = times == nullptr ? std::string()
                                            : core::FormatText("%lu %lu", static_cast<unsigned long>(core::GetLe32(times->data() + 18)),
                                                               static_cast<unsigned long>(core::GetLe32(times->data() + 22)));
  std::uint16_t value = 0;
  const int answer = Request(path, agent_request::kFinishAccess, text, 0, {}, value);
  for (const std::string& companion : AgentCompanions(path)) Request(companion, agent_request::kFinishAccess, text, 0, {}, value);
  return answer;
}

int AgentCopy(std::string_view source, std::string_view destination, bool conditional) {
  // A file copied onto itself is done already, so the agent is not asked.
  if (EqualNoCase(source, destination)) return 0;
  const auto target = ChooseAgentTransport(destination);
  if (!target) return 2;
  std::uint16_t value = 0;
  return Request(source, agent_request::kCopy, target->ServerSideName(), conditional ? 1 : 0, {}, value);
}

int AgentDelete(std::string_view path) {
  std::uint16_t value = 0;
  return Request(path, agent_request::kDelete, "", 0, {}, value) == 0 ? 0 : OamFail(msg::kFileNotRemoved);
}

int AgentMakeDirectory(std::string_view directory) {
  std::uint16_t value = 0;
  return Request(directory, agent_request::kMakeDirectory, "", 0, {}, value);
}

// Makes the directory and its missing parents. For "F:\A\B" with neither level there, the walk
// notes "F:\A\B" and then "F:\A", stops before the root because that cut is below 3, and makes the
// two in reverse order.
int AgentMakeDirectoryTree(std::string_view directory) {
  std::string path(directory);
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  const auto isDirectory = [](const std::string& level) {
    std::array<std::uint8_t, kAgentAnswerSize> data{};
    std::uint16_t value = 0;
    return Request(level, agent_request::kDirectoryTest, "", 0, data, value) == 0 &&
           (core::GetLe16(data.data() + kAttributesAt) & kDirectoryAttribute) != 0;
  };
  // Upward to the first level that exists, then every lower level in turn.
  std::vector<std::string> missing;
  for (std::string level = path; !level.empty() && !isDirectory(level);) {
    missing.push_back(level);
    const auto cut = level.find_last_of("\\/");
    if (cut == std::string::npos || cut < 3) break;
    level.resize(cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (AgentMakeDirectory(*it) != 0) return OamFail(msg::kDirectoryNotMade);
  return 0;
}

// Prepares a document for use and leaves its directory in path. With a staging directory the file
// is copied there and used from the copy; otherwise it is used in place on the server. Code 1
// records the outcome under %L, other codes under %V, for AgentRelease to read.
int AgentConnect(std::string& path, OamContext& c, int code) {
  const auto agent = ChooseAgentTransport(path);
  if (!agent) return OamFail(msg::kPathNotResolved);
  const std::string token = code == 1 ? "%L" : "%V";
  const OamSwitches& s = c.switches;
  const bool staged = !s.agentDirectory.empty() || !s.agentDirectory2.empty();
  if (staged) {
    const bool first = !s.agentDirectory.empty();
    // Joined without a separator, so the directory switch has to end in one.
    const std::string copy = (first ? s.agentDirectory : s.agentDirectory2) + FileNameOf(path);
    std::string server = path;
    // Here as elsewhere in this file, an answer of 2 or more from ConnectLocation is a failure,
    // and lower ones let the work go on.
    if (const int connected = ConnectLocation(server, c, false); connected >= 2) return connected;
    int answer = 0;
    // A copy already in use here is not fetched again, as that would write over changes made in
    // it.
    if (!State().references.contains(copy)) {
      // A file the agent says is not there is a new document, with nothing to copy. Without
      // an answer nothing is staged: what a program then wrote there would go back over the
      // server's file.
      FileInfoRecord info{};
      const int known = RequestFileInfo(path, info, nullptr);
      if (known == kAgentSuccess) {
        answer = CopyDocumentFile(path, copy, code, c);
      } else if (known != kAgentFailure) {
        answer = OamFail(msg::kNoFileInformation);
      }
      if (answer == kCopySameFile) answer = 0;
    }
    // ConnectLocation can rewrite its argument, so the release starts from a fresh copy of the
    // path. It comes before the test of the answer, so a failed copy also gives the connection
    // back.
    std::string again = path;
    ConnectLocation(again, c, true);
    if (answer != 0) return answer;
    path = copy;
    // The letter tells AgentRelease which staging directory holds the copy. The count rises after
    // success alone, so a failed connect needs no release.
    SetConnectToken(c.connectText, token, first ? "E" : "T");
    ++State().references[copy];
  } else {
    std::string server = path;
    if (const int connected = ConnectLocation(server, c, false); connected >= 2) return connected;
    std::uint16_t value = 0;
    // Tells the agent the access begins; AgentRelease sends the matching end with AgentFileTime.
    AgentFileRequest3(path, code == 1 ? 1 : 2, value);
    std::string again = path;
    ConnectLocation(again, c, true);
    // This mapping stays in place while the document is used, and releaseMapping in AgentRelease
    // takes it down.
    if (c.switches.mappingMethod != kMapNone) {
      std::string mapped = agent->ServerSideName();
      if (const int connected = ConnectLocation(mapped, c, false, false); connected >= 2) return connected;
      path = mapped;
    }
    SetConnectToken(c.connectText, token, "A");
  }
  path = DirectoryOf(path);
  return 0;
}

// Undoes AgentConnect. Code 3 belongs to the %L token and other codes to %V; with no token the
// document counts as used in place.
int AgentRelease(const std::string& path, OamContext& c, int code) {
  const auto agent = ChooseAgentTransport(path);
  if (!agent) return OamFail(msg::kPathNotResolved);
  const std::string letter = FindConnectToken(c.connectText, code == 3 ? "%L" : "%V").value_or("A").substr(0, 1);
  const bool staged = letter == "E" || letter == "T";
  auto& references = State().references;
  const auto releaseMapping = [&] {
    if (c.switches.mappingMethod == kMapNone) return;
    std::string mapped = agent->ServerSideName();
    ConnectLocation(mapped, c, true, false);
  };
  // Connects, runs the step and disconnects whatever the step answered. If the connection fails
  // the step is not run and that failure is the result.
  const auto withServer = [&](auto step) {
    std::string server = path;
    if (const int connected = ConnectLocation(server, c, false); connected >= 2) return connected;
    const int answer = step();
    std::string again = path;
    ConnectLocation(again, c, true);
    return answer;
  };
  if (!staged) {
    return withServer([&] {
      // Code 3 reads the file's times and hands them back to the agent; other codes end the access
      // without times.
      if (code == 3) {
        FileInfoRecord info{};
        if (AgentFileInfo(path, info) == 0) AgentFileTime(path, &info);
      } else {
        AgentFileTime(path, nullptr);
      }
      releaseMapping();
      return 0;
    });
  }
  const std::string& directory = letter == "E" ? c.switches.agentDirectory : c.switches.agentDirectory2;
  if (directory.empty()) return OamFail(msg::kBadCommand);
  const std::string copy = directory + FileNameOf(path);
  // With two uses the first release lowers the count to 1 and leaves below; the second erases the
  // entry and deals with the copy. A copy with no entry is treated as at its last use.
  if (auto it = references.find(copy); it != references.end() && --it->second <= 0) references.erase(it);
  if (references.contains(copy)) return 0;
  // Code 5 leaves a copy in the E directory where it is; for T the age test further down decides.
  if (code == 5 && letter == "E") return 0;
  if (!ExistsLocally(copy)) return 0;
  return withServer([&] {
    if (code == 3) {
      // The staged file goes only after it is safely back on the server.
      const int copied = CopyDocumentFile(copy, path, 3, c);
      // If source and destination are the same file, nothing had to travel and the return counts
      // as done.
      if (copied != 0 && copied != kCopySameFile) {
        OamFail(letter == "E" ? kStagedNotReturned : kStagedTNotReturned);
        return kStagedReleaseFailed;
      }
      // A copy in the T directory is removed after its return, while one in E stays.
      if (letter == "T") RemoveLocally(copy);
      return 0;
    }
    // A viewed copy from /t= goes when it is not newer than the server's file.
    FileInfoRecord server{}, local{};
    std::int64_t serverTime = 0;
    // Without information on both files their ages cannot be compared, so the copy is kept.
    if (AgentFileInfo(path, server, &serverTime) != 0) return 0;
    if (GetDocumentFileInfo(copy, local) != 0) return 0;
    // Moves the server's change time to this machine's clock. With a change at 1000, server time
    // 5000 and local time 5060 the result is 1060: a copy dated 1060 or earlier is removed, a
    // later one stays.
    const std::int64_t serverChangeHere =
        static_cast<std::int64_t>(core::GetLe32(server.data() + 22)) + clock::WallSeconds() - serverTime;
    if (core::GetLe32(local.data() + 22) <= serverChangeHere) RemoveLocally(copy);
    return 0;
  });
}

// An empty result means the agent has no part in this copy. Otherwise the copy has been dealt
// with: 0, kCopySameFile or a failure.
std::optional<int> CopyThroughAgent(std::string_view source, std::string_view destination, int direction,
                                    OamContext& c) {
  const AgentState& state = State();
  if (state.command == nullptr || !state.command->switches.useAgent || state.offDepth > 0) return std::nullopt;
  const auto from = ChooseAgentTransport(source);
  const auto to = ChooseAgentTransport(destination);
  if (!from && !to) return std::nullopt;
  // Conditional directions copy when the destination is missing or older, or when the agent's
  // values call for it; the others copy whenever the source can be had.
  const bool conditional = direction == 1 || direction == 2 || direction == 3 || direction == 5;
  const auto localDrive = [](std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && dosfs::IsDriveMapped(std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1);
  };
  const bool sameServer = from && to && EqualNoCase(from->server, to->server);
  bool useSource = from.has_value(), useDestination = to.has_value();
  // A side reached through a mapped drive letter is handled as a local file, even if its server
  // has an agent.
  if ((direction == 1 || direction == 2) && localDrive(destination)) useDestination = false;
  if ((direction == 3 || direction == 5) && localDrive(source)) useSource = false;
  if (useSource && useDestination && EqualNoCase(source, destination)) return kCopySameFile;
  // From here useSource and useDestination say which sides the agent is told about. Directions 1
  // and 2 keep the destination, and 3 and 5 the source, just when both lie on one server.
  if (direction == 4 || direction == 21 || direction == 24 || direction == 25 ||
      ((direction == 1 || direction == 2) && !sameServer))
    useDestination = false;
  if (direction == 20 || direction == 26 || direction == 30 || direction == 32 || direction == 33 || direction == 40 ||
      ((direction == 3 || direction == 5) && !sameServer))
    useSource = false;
  // With both files on one server the agent gets the two names and copies there, so the bytes need
  // not pass through this machine.
  if (useSource && useDestination && sameServer) {
    const int copied = AgentCopy(source, destination, conditional);
    return copied == 0 ? 0 : OamFail(msg::kCopyFailed);
  }

  std::uint16_t sourceValue = 0, destinationValue = 0;
  if (useSource) AgentFileRequest3(source, 2, sourceValue);
  if (useDestination) AgentFileRequest3(destination, 1, destinationValue);
  // The bytes travel over the locations' drive mappings, with the agent off.
  AgentOff off;
  const bool mapped = c.switches.mappingMethod != kMapNone;
  std::string localSource(source), localDestination(destination);
  if (mapped) {
    if (const int a = ConnectLocation(localSource, c, false, false); a >= 2) return a;
    // The first mapping is already made, so it is released before the failure goes back.
    if (const int a = ConnectLocation(localDestination, c, false, false); a >= 2) {
      std::string again(source);
      ConnectLocation(again, c, true, false);
      return a;
    }
  }
  FileInfoRecord sourceInfo{}, destinationInfo{};
  std::int64_t sourceServer = 0, destinationServer = 0;
  const auto infoOf = [&](bool agentSide, std::string_view original, const std::string& local, FileInfoRecord& info,
                          std::int64_t& serverTime) {
    if (agentSide) return AgentFileInfo(original, info, &serverTime) == 0;  // asks the agent itself
    return GetDocumentFileInfo(local, info, &serverTime) == 0;
  };
  const bool sourceExists = infoOf(useSource, source, localSource, sourceInfo, sourceServer);
  const bool destinationExists = infoOf(useDestination, destination, localDestination, destinationInfo, destinationServer);
  // The clocks can be compared when both are known. If one is missing both are set to zero, and
  // the file times are compared as they stand.
  if (sourceServer == 0 || destinationServer == 0) sourceServer = destinationServer = 0;
  const auto change = [](const FileInfoRecord& info) { return static_cast<std::int64_t>(core::GetLe32(info.data() + 22)); };
  bool copy = false;
  // A value of 1 for the source rules the copy out; a value of 1 for the destination calls for it
  // whatever the times say.
  if (sourceExists && !(useSource && sourceValue == 1)) {
    // The destination's time is moved to the source's clock. Changed at 1000, with clocks at 5000
    // for the source and 5060 for the destination, it counts as 940, so a source changed at 950 is
    // copied. Equal times do not copy.
    copy = !destinationExists || (useDestination && destinationValue == 1) ||
           change(destinationInfo) + sourceServer - destinationServer < change(sourceInfo) || !conditional;
  }
  int answer;
  if (!copy) {
    // Having nothing to copy is a success for a conditional copy, also when the source is missing;
    // for the others it is an error.
    answer = conditional ? 0 : OamFail(msg::kSourceNotOpened);
  } else {
    // The decision is made: the copy itself is an unconditional one of the same kind.
    answer = CopyDocumentFile(localSource, localDestination, conditional ? 20 : direction, c);
  }
  // Ends the accesses begun above, also after a failed copy. The destination gets the times of the
  // written file if the copy succeeded and they can be read.
  if (useSource) AgentFileTime(source, nullptr);
  if (useDestination) {
    FileInfoRecord written{};
    const bool known = answer == 0 && GetDocumentFileInfo(localDestination, written) == 0;
    AgentFileTime(destination, known ? &written : nullptr);
  }
  if (mapped) {
    // Releasing the mappings may set an error text of its own, so the one left by the copy is
    // saved and put back.
    const std::string saved = Services().LastErrorText();
    std::string a(source), b(destination);
    ConnectLocation(a, c, true, false);
    ConnectLocation(b, c, true, false);
    Services().SetLastErrorText(saved);
  }
  return answer;
}

// Forgets the cached network tests and the use counts, so the next call asks again. The command
// pointer and the off depth are left alone, because live scope objects restore those.
void ResetAgentClient() {
  AgentState& s = State();
  s.ipx.reset();
  s.redirector.reset();
  s.allowed.reset();
  s.references.clear();
  s.connection = 0;
}

}  // namespace ql::storage
