// The file-server agent client. While a QLOAM command carries /dql, a path that lies on a
// server with an agent goes to that agent (agent_transport.h) instead of the local file
// system: file information, directory tests and creation, deletes, copies on the server, and
// the begin and end of access to a document (requests 3 and 4, also for its companion files).
// The connect and release codes 1, 2, 3 and 5 either stage the document into the /e= (or
// /t=) directory, copying it back on release, or let the agent prepare it in place.
//
// A path is an agent path when IPX is installed and it lies on a Corvanet server (transport
// 1), or a LAN Manager redirector is installed and its true name is \\SERVER\... (transport 2).
// With the setting UseNetDLL other than "TRUE" (absent counts as TRUE) it still is one, with
// transport 0, so its requests fail. The presence tests and the setting are read once per
// process; so are the staged-file references and the agent's server connection kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/oam_file_ops.h"
#include "storage/oam_types.h"

namespace ql::storage {

struct AgentPath {
  int transport = 0;   // kAgentTransport...
  std::string server;  // IPX: the Corvanet server's name; pipe: "\\SERVER"
  std::string rest;    // IPX: "VOL:\PATH"; pipe: the path after the server
  // The name the agent knows the file by: server, "/" (IPX) or "\" (pipe), rest.
  std::string ServerSideName() const;
};

std::optional<AgentPath> ChooseAgentTransport(std::string_view path);
bool IsRemotePath(std::string_view path);
// A path on a Corvanet server: the server and the path in its volume form ("VOL:\PATH"), which
// replaces `path`. A missing procedure of CVCALLS.DLL is fatal -22.
bool ParseCvPath(std::string& path, std::string& server);
// A path whose true name is \\SERVER\...: the server ("\\SERVER") and the path after it.
bool GetServerOfTrueName(std::string_view path, std::string& server, std::string& rest);

// The command being run, for the file operations to see its /dql: set by RunQloamCommand
// for the length of one command (nested commands restore the outer one).
class AgentCommandScope {
 public:
  explicit AgentCommandScope(const OamContext& context);
  ~AgentCommandScope();
  AgentCommandScope(const AgentCommandScope&) = delete;
  AgentCommandScope& operator=(const AgentCommandScope&) = delete;

 private:
  const OamContext* outer_;
};
// "With the agent off": the file operations within work locally.
class AgentOff {
 public:
  AgentOff();
  ~AgentOff();
  AgentOff(const AgentOff&) = delete;
  AgentOff& operator=(const AgentOff&) = delete;
};
// The command asked for the agent, it is not off, and the path is an agent path.
bool AgentRoutes(std::string_view path);

// 0; 5 credentials refused or cancelled; 6 attach failed; 2 the client library is missing.
int AttachAgentServer(std::string_view server, std::string& connectText, int& connection, bool& asked);
void DetachAgentServer(int connection);
// ConnectLocation's part "with the agent": attaches to (or detaches from) the server of an
// IPX agent path; nothing for the pipe. 0 or AttachAgentServer's failure.
int ConnectAgentServer(std::string_view path, OamContext& context, bool release);

// One request each; failures set the QLOAM failure text.
int AgentFileInfo(std::string_view path, FileInfoRecord& info, std::int64_t* serverTime = nullptr);  // ERROR701
int AgentDirectoryTest(std::string_view directory);                       // ERROR505, ERROR700
int AgentFileRequest3(std::string_view path, int argument, std::uint16_t& value);
int AgentFileTime(std::string_view path, const FileInfoRecord* times);
int AgentCopy(std::string_view source, std::string_view destination, bool conditional);
int AgentDelete(std::string_view path);                                   // ERROR511
int AgentMakeDirectory(std::string_view directory);
// MakeDirectoryTree through requests 2 and 7: ERROR702 when a level cannot be made.
int AgentMakeDirectoryTree(std::string_view directory);

// QLOAM codes 1 and 2 (path in: the document; out: its directory) and 3 and 5.
int AgentConnect(std::string& path, OamContext& context, int code);
int AgentRelease(const std::string& path, OamContext& context, int code);

// CopyDocumentFile's agent steps while /dql is on and a side is an agent path; nullopt when
// the agent has no part in the copy.
std::optional<int> CopyThroughAgent(std::string_view source, std::string_view destination, int direction,
                                    OamContext& context);

// Tests: forget the presence tests, the setting, the references and the connection.
void ResetAgentClient();

}  // namespace ql::storage
