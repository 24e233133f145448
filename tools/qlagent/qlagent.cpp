// qlagent: a test file-server agent on loopback (a test peer, not a product). It answers the
// seven agent requests (storage/agent_block.h) over IPX on its socket 85E7h and over the
// named pipe, on the files of a host folder, and can misbehave on purpose.
//
//   qlagent --root=DIR [--address=NET:NODE] [--port=N] [--bindery=FILE] [--pipe=NAME]
//           [--progress=N] [--working=MS] [--fail=SUB[:CODE]] [--misbehave=MODE[:CODE]]
//           [--value=N] [--server-time=SECONDS] [--log=FILE]
//
//   --root       the server's volumes (or shares) are the sub-folders of DIR: the agent's
//                names "SERVER/VOL:\DIR\FILE" (IPX) and "\\SERVER\VOL\DIR\FILE" (pipe) are
//                DIR/vol/dir/file, each component found without regard to case
//   --address    the station of its IPX socket (default 00000001:000000000001), --port its
//                UDP port (default any)
//   --bindery    also the file server itself on that station (qlfileserver's core requests
//                from the fixture), so that a workstation finds the agent at the server's
//                own address
//   --pipe       also listen on that pipe (QL_PIPEDIR must be set), e.g. \\SRV\PIPE\DQLPIPE
//   --progress   N progress replies (result 1) before each IPX answer
//   --working    never answer over IPX: a progress reply every MS milliseconds instead
//   --fail       answer result -1 with sub-error SUB (to request CODE only, or to all)
//   --misbehave  garbage (a block of noise), short (half a block), silent (no answer),
//                stray (IPX: first a reply of result -1 from another socket of the station)
//   --value      the value word answered to request 3 (default 0)
//   --server-time  the server time of request 1's answer (default the clock)
//   --log        one line per request received: "ipx HEX" or "pipe HEX" (the 210 bytes)
//
// A block whose checksum does not add up is answered -1 with sub-error 1. It prints
// "ready PORT NET:NODE" when it is ready and runs until its standard input ends.
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_order.h"
#include "platform/clock/clock.h"
#include "platform/net/ipx_packet.h"
#include "platform/net/ipx_station.h"
#include "platform/net/lanman_pipe.h"
#include "storage/agent_block.h"
#include "tools/qlfileserver/bindery_fixture.h"
#include "tools/qlfileserver/core_service.h"

namespace {

namespace fs = std::filesystem;
using ql::storage::AgentBlock;
using ql::storage::AgentReply;
using ql::storage::kAgentBlockSize;

constexpr std::uint16_t kAgentSocket = 0x85E7;
// Appears only as the source address of the stray reply; no socket is opened under this number.
constexpr std::uint16_t kStraySocket = 0x85E8;
constexpr std::uint16_t kCoreSocket = 0x9100;
constexpr std::uint8_t kBadChecksum = 1;
// The pause between two successive replies to one IPX request.
constexpr int kProgressGapMs = 30;

enum class Mode { kNone, kGarbage, kShort, kSilent, kStray };

struct Options {
  std::string root, address = "00000001:000000000001", bindery, pipe, log;
  long port = 0;
  int progress = 0;
  int workingMs = 0;
  // A sub-error of 0 means no forced failure; a code of -1 means every request. The mode's code
  // below follows the same rule.
  int failSub = 0, failCode = -1;
  Mode mode = Mode::kNone;
  int modeCode = -1;
  std::uint16_t value = 0;
  // While unset, the clock is read anew for each answer.
  std::optional<std::uint32_t> serverTime;
};

int Usage() {
  std::fprintf(stderr,
               "usage: qlagent --root=DIR [--address=NET:NODE] [--port=N] [--bindery=FILE] [--pipe=NAME]\n"
               "       [--progress=N] [--working=MS] [--fail=SUB[:CODE]]\n"
               "       [--misbehave=garbage|short|silent|stray[:CODE]]\n"
               "       [--value=N] [--server-time=SECONDS] [--log=FILE]\n");
  return 2;
}

// Looks at standard input without waiting. Bytes that arrive are read and dropped, up to 256 a
// call; only a read that returns 0 or fails counts as the end.
bool InputEnded() {
  pollfd in{0, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return false;
  char buffer[256];
  return read(0, buffer, sizeof buffer) <= 0;
}

// Turns one request block into the list of blocks to send back, alike for both transports, and
// leaves the sending to main. It owns the log file, so it cannot be copied: two copies would close
// the same file twice.
class Agent {
 public:
  explicit Agent(Options options) : o_(std::move(options)) {
    if (!o_.log.empty()) log_ = std::fopen(o_.log.c_str(), "w");
  }
  ~Agent() {
    if (log_ != nullptr) std::fclose(log_);
  }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // The replies to one request block, in the order they are to go out.
  std::vector<std::vector<std::uint8_t>> Answer(const AgentBlock& request, const char* transport, bool ipx) {
    // Logged before any mode applies, so a request that gets silence or noise still has its line.
    Log(transport, request);
    const ql::storage::AgentRequestFields fields = ql::storage::ReadAgentRequest(request);
    const bool applies = o_.modeCode < 0 || o_.modeCode == fields.code;
    std::vector<std::vector<std::uint8_t>> out;
    // An empty list tells the caller to send nothing. This return and the noise below come before
    // Serve, so the request is not carried out and no host file changes.
    if (applies && o_.mode == Mode::kSilent) return out;
    if (applies && o_.mode == Mode::kGarbage) {
      std::vector<std::uint8_t> noise(kAgentBlockSize);
      for (auto& b : noise) b = static_cast<std::uint8_t>(random_());
      noise[5] = 0x5A;  // never a result the client knows
      noise[6] = 0x5A;
      out.push_back(noise);
      return out;
    }
    AgentBlock reply;
    // Serve runs before the block is cut, so with "short" a copy or delete still takes effect
    // although the client gets only half an answer.
    ql::storage::BuildAgentReply(reply, Serve(request, fields, ipx));
    if (applies && o_.mode == Mode::kShort) {
      out.emplace_back(reply.begin(), reply.begin() + kAgentBlockSize / 2);
      return out;
    }
    // Progress replies go in front of the final one, and over IPX only. With --progress=2 the list
    // holds three blocks, the real answer last.
    if (ipx) {
      AgentReply working;
      working.result = ql::storage::kAgentWorking;
      AgentBlock progress;
      ql::storage::BuildAgentReply(progress, working);
      for (int i = 0; i < o_.progress; ++i) out.emplace_back(progress.begin(), progress.end());
    }
    out.emplace_back(reply.begin(), reply.end());
    return out;
  }

  // Answer has no branch for the stray mode: main asks here, sends the false reply itself and then
  // goes on to the real answer.
  bool StrayFirst(int code) const { return o_.mode == Mode::kStray && (o_.modeCode < 0 || o_.modeCode == code); }

 private:
  void Log(const char* transport, const AgentBlock& block) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%s ", transport);
    for (std::uint8_t b : block) std::fprintf(log_, "%02x", b);
    std::fprintf(log_, "\n");
    // Flushed line by line so that the log can be read while the agent is still running.
    std::fflush(log_);
  }

  // The host path of an agent name, each component found without regard to case; nullopt for
  // a name outside the root.
  std::optional<fs::path> HostPath(std::string name, bool ipx) const {
    // "SRV/SYS:\DIR\A.TXT" loses the server to become "SYS:\DIR\A.TXT", then the colon turns into
    // a backslash: "SYS\\DIR\A.TXT". The doubled backslash does no harm, as the loop below skips
    // empty components.
    if (ipx) {
      const auto slash = name.find('/');
      if (slash == std::string::npos) return std::nullopt;
      name = name.substr(slash + 1);
      const auto colon = name.find(':');
      if (colon == std::string::npos) return std::nullopt;
      name = name.substr(0, colon) + "\\" + name.substr(colon + 1);
    } else {
      // The search starts at 2 to get past the leading backslashes, so "\\SRV\SYS\DIR\A.TXT"
      // becomes "SYS\DIR\A.TXT". The server name is dropped without being compared.
      if (!name.starts_with("\\\\")) return std::nullopt;
      const auto cut = name.find('\\', 2);
      if (cut == std::string::npos) return std::nullopt;
      name = name.substr(cut + 1);
    }
    fs::path host = o_.root;
    std::size_t at = 0;
    // After the last component `at` is one past the size, which ends the loop. An empty name makes
    // one pass with an empty part and yields the root itself.
    while (at <= name.size()) {
      auto end = name.find_first_of("\\/", at);
      if (end == std::string::npos) end = name.size();
      const std::string part = name.substr(at, end - at);
      at = end + 1;
      if (part.empty()) continue;
      // A dot component refuses the whole name, since ".." would lead up out of the root.
      if (part == "." || part == "..") return std::nullopt;
      // Each part is looked up in the directory found so far, so the path takes on the host's own
      // spelling step by step.
      host /= Matching(host, part);
    }
    return host;
  }

  // Gives the host's spelling of the first entry that matches without regard to case. If none
  // does, or the directory cannot be read, it gives the part in lower case, so files and
  // directories the agent creates get lower-case names.
  static std::string Matching(const fs::path& directory, const std::string& part) {
    const auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
      if (lower(entry.path().filename().string()) == lower(part)) return entry.path().filename().string();
    return lower(part);
  }

  // Checks in a fixed order: the checksum, then the forced failure, then the path. Only a request
  // that passes all three reaches Carry and can touch the host's files.
  AgentReply Serve(const AgentBlock& request, const ql::storage::AgentRequestFields& fields, bool ipx) {
    AgentReply reply;
    AgentBlock check = request;
    // The checksum is the word at offset 3. It is recomputed on a copy so that the received word
    // is still there to compare with.
    const std::uint16_t sent = ql::core::GetLe16(request.data() + 3);
    ql::storage::ChecksumAgentBlock(check);
    // Over IPX the word at offset 167 is mixed into the checksum by XOR: a recomputed 0x1234 with
    // a connection word of 0x0005 must have been sent as 0x1231. Over the pipe the word counts as
    // 0 and the XOR changes nothing.
    const std::uint16_t connection = ipx ? ql::core::GetLe16(request.data() + 167) : 0;
    if (static_cast<std::uint16_t>(ql::core::GetLe16(check.data() + 3) ^ connection) != sent) {
      reply.result = ql::storage::kAgentFailure;
      reply.subError = kBadChecksum;
      return reply;
    }
    if (o_.failSub != 0 && (o_.failCode < 0 || o_.failCode == fields.code)) {
      reply.result = ql::storage::kAgentFailure;
      reply.subError = static_cast<std::uint8_t>(o_.failSub);
      return reply;
    }
    // A name that HostPath refuses fails here without Carry being called.
    const auto path = HostPath(fields.first, ipx);
    const bool ok = path && Carry(fields, *path, ipx, reply);
    reply.result = static_cast<std::int16_t>(ok ? ql::storage::kAgentSuccess : ql::storage::kAgentFailure);
    return reply;
  }

  // Does the work of one request and writes its data straight into the reply. The return value
  // says only whether it succeeded; Serve turns that into the result word.
  bool Carry(const ql::storage::AgentRequestFields& fields, const fs::path& path, bool ipx, AgentReply& reply) {
    namespace r = ql::storage::agent_request;
    std::error_code error;
    struct stat st {};
    // Found out once for all cases, which treat a missing file differently: file information,
    // directory test and copy fail, while delete succeeds.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    switch (fields.code) {
      case r::kFileInfo: {
        if (!exists) return false;
        std::uint8_t* d = reply.data.data();
        const bool directory = S_ISDIR(st.st_mode);
        // The word combines a type bit, a fixed 0x0100 and 0x0080 if the owner may write: a
        // writable file gives 0x8180, a read-only directory 0x4100.
        ql::core::PutLe16(d + 8, static_cast<std::uint16_t>((directory ? 0x4000 : 0x8000) | 0x0100 |
                                                            ((st.st_mode & S_IWUSR) ? 0x0080 : 0)));
        ql::core::PutLe16(d + 10, 1);
        ql::core::PutLe32(d + 22, static_cast<std::uint32_t>(st.st_size));
        ql::core::PutLe32(d + 26, static_cast<std::uint32_t>(st.st_atime));
        // The modification time fills both this field and the next.
        ql::core::PutLe32(d + 30, static_cast<std::uint32_t>(st.st_mtime));
        ql::core::PutLe32(d + 34, static_cast<std::uint32_t>(st.st_mtime));
        ql::core::PutLe32(d + 71, o_.serverTime.value_or(static_cast<std::uint32_t>(ql::clock::WallSeconds())));
        return true;
      }
      case r::kDirectoryTest:
        if (!exists) return false;
        // A directory answers 0x10, anything else that exists 0x20.
        ql::core::PutLe16(reply.data.data() + 42, S_ISDIR(st.st_mode) ? 0x10 : 0x20);
        return true;
      case r::kBeginAccess:
        // The path plays no part beyond having been accepted by HostPath, so this succeeds for a
        // file that does not exist.
        reply.value = o_.value;
        return true;
      case r::kFinishAccess: {
        unsigned long access = 0, change = 0;
        // The second name carries two decimal times, access then change, such as "1000 2000". If
        // the text does not hold both, or the file is missing, no time is set and the request
        // still succeeds.
        if (std::sscanf(fields.second.c_str(), "%lu %lu", &access, &change) == 2 && exists) {
          const utimbuf times{static_cast<time_t>(access), static_cast<time_t>(change)};
          ::utime(path.c_str(), &times);
        }
        return true;
      }
      case r::kCopy: {
        // Here the second name is another agent name, so it goes through the same rules as the
        // first.
        const auto target = HostPath(fields.second, ipx);
        if (!exists || !target) return false;
        struct stat old {};
        // Argument 1 means copy only if newer: a target whose time is equal or later is left alone
        // and the answer is success. Any other argument overwrites.
        if (fields.argument == 1 && ::stat(target->c_str(), &old) == 0 && old.st_mtime >= st.st_mtime) return true;
        fs::copy_file(path, *target, fs::copy_options::overwrite_existing, error);
        return !error;
      }
      case r::kDelete:
        // A file that is already gone counts as deleted. The error code form of remove returns
        // false on failure, for example for a directory that is not empty.
        return !exists || fs::remove(path, error);
      case r::kMakeDirectory:
        // create_directory returns false for a directory that already exists, so that is answered
        // as a failure. It makes only the last component; the parent must be there.
        return fs::create_directory(path, error) && !error;
      default:
        (void)ipx;
        return false;
    }
  }

  Options o_;
  std::FILE* log_ = nullptr;
  // The fixed seed gives the same noise in the same order on each run.
  std::mt19937 random_{20240301};
};

// Takes the arguments in order, a later one replacing an earlier one of the same name. An unknown
// option, an unknown mode, a missing root or a port outside 0 to 65535 makes it return false, and
// main then prints the usage.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const auto value = [&](std::string_view name) { return std::string(arg.substr(name.size())); };
    // Splits "5:3" into the returned "5" and the code 3. Without a colon the code is left as it
    // was, and its initial -1 stands for every request.
    const auto codeAfter = [](const std::string& text, int& code) {
      const auto colon = text.find(':');
      if (colon != std::string::npos) code = std::atoi(text.c_str() + colon + 1);
      return text.substr(0, colon);
    };
    if (arg.starts_with("--root=")) o.root = value("--root=");
    else if (arg.starts_with("--address=")) o.address = value("--address=");
    else if (arg.starts_with("--port=")) o.port = std::strtol(value("--port=").c_str(), nullptr, 10);
    else if (arg.starts_with("--bindery=")) o.bindery = value("--bindery=");
    else if (arg.starts_with("--pipe=")) o.pipe = value("--pipe=");
    else if (arg.starts_with("--log=")) o.log = value("--log=");
    else if (arg.starts_with("--progress=")) o.progress = std::atoi(value("--progress=").c_str());
    else if (arg.starts_with("--working=")) o.workingMs = std::atoi(value("--working=").c_str());
    else if (arg.starts_with("--value=")) o.value = static_cast<std::uint16_t>(std::atoi(value("--value=").c_str()));
    else if (arg.starts_with("--server-time="))
      o.serverTime = static_cast<std::uint32_t>(std::strtoul(value("--server-time=").c_str(), nullptr, 10));
    else if (arg.starts_with("--fail=")) o.failSub = std::atoi(codeAfter(value("--fail="), o.failCode).c_str());
    else if (arg.starts_with("--misbehave=")) {
      const std::string mode = codeAfter(value("--misbehave="), o.modeCode);
      if (mode == "garbage") o.mode = Mode::kGarbage;
      else if (mode == "short") o.mode = Mode::kShort;
      else if (mode == "silent") o.mode = Mode::kSilent;
      else if (mode == "stray") o.mode = Mode::kStray;
      else return false;
    } else {
      return false;
    }
  }
  return !o.root.empty() && o.port >= 0 && o.port <= 65535;
}

// Puts header and data into one packet and sends it from this station. The sender is a parameter
// because the stray reply has to name a different socket from the agent's own.
void SendIpx(const ql::net::IpxAddress& from, const ql::net::IpxAddress& to, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> packet(ql::net::kIpxHeaderSize + data.size());
  ql::net::WriteIpxHeader(packet.data(), packet.size(), ql::net::kPacketTypeIpx, to, from);
  std::copy(data.begin(), data.end(), packet.begin() + ql::net::kIpxHeaderSize);
  ql::net::ThisStation().Send(packet);
}

}  // namespace

// Sets up in order the station, the optional file server, the agent's socket and the optional
// pipe, and only then prints the ready line. After that a single thread takes turns at standard
// input, the station and the pipe connections. It returns 2 for bad arguments, 1 if something
// cannot be opened and 0 once the input has ended.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  const auto station = ql::net::ParseIpxAddress(options.address);
  if (!station) return Usage();
  ql::net::StationConfig config;
  config.address = station->station;
  config.bind.port = static_cast<std::uint16_t>(options.port);
  ql::net::SetThisStation(std::make_unique<ql::net::IpxStation>(config));
  if (!ql::net::ThisStation().IsUp()) {
    std::fprintf(stderr, "qlagent: cannot bind a loopback port\n");
    return 1;
  }
  std::unique_ptr<ql::tools::CoreService> core;
  if (!options.bindery.empty()) {
    std::string error;
    auto bindery = ql::tools::ReadBindery(options.bindery, error);
    if (!bindery) {
      std::fprintf(stderr, "qlagent: %s\n", error.c_str());
      return 1;
    }
    core = std::make_unique<ql::tools::CoreService>(std::move(*bindery), ql::net::IpxAddress{station->station, kCoreSocket},
                                                    ql::tools::Misbehaviour{}, nullptr);
    std::uint16_t socket = kCoreSocket;
    // This handler and the agent's below capture locals of main by reference, so those must live
    // as long as the station is polled.
    ql::net::ThisStation().OpenSocket(socket, [&core](std::span<const std::uint8_t> packet) { core->OnPacket(packet); });
  }

  Agent agent(options);
  const ql::net::IpxAddress self{station->station, kAgentSocket};
  // The client that gets the endless progress replies under --working. Only one is kept: a request
  // from another client takes its place.
  std::optional<ql::net::IpxAddress> working;
  std::uint16_t socket = kAgentSocket;
  ql::net::ThisStation().OpenSocket(socket, [&](std::span<const std::uint8_t> packet) {
    // A packet of any other length is dropped without a reply or a log line.
    if (packet.size() != ql::net::kIpxHeaderSize + kAgentBlockSize) return;
    AgentBlock request;
    std::copy_n(packet.begin() + ql::net::kIpxHeaderSize, kAgentBlockSize, request.begin());
    const ql::net::IpxAddress client = ql::net::PacketSource(packet);
    const int code = ql::storage::ReadAgentRequest(request).code;
    if (agent.StrayFirst(code)) {
      AgentReply refused;
      refused.result = ql::storage::kAgentFailure;
      refused.subError = 99;
      AgentBlock stray;
      ql::storage::BuildAgentReply(stray, refused);
      SendIpx({station->station, kStraySocket}, client, stray);
    }
    if (options.workingMs > 0) {
      // Answer does more than log: unless a mode stops it first, the request is carried out on the
      // host files and only its replies are thrown away.
      agent.Answer(request, "ipx", true);  // logged, never answered
      working = client;
      return;
    }
    // Progress replies come while the agent works, not all at once.
    const auto replies = agent.Answer(request, "ipx", true);
    // No pause before the first reply: three blocks leave at about 0, 30 and 60 ms. The main loop
    // stands still meanwhile.
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (i > 0) ::usleep(kProgressGapMs * 1000);
      SendIpx(self, client, replies[i]);
    }
  });
  // Built once, since each turn of --working sends the same block.
  AgentBlock progress;
  {
    AgentReply stillWorking;
    stillWorking.result = ql::storage::kAgentWorking;
    ql::storage::BuildAgentReply(progress, stillWorking);
  }
  // Zero makes the first progress reply due as soon as a client is known.
  std::uint64_t nextProgress = 0;

  int listener = -1;
  std::vector<int> pipes;
  if (!options.pipe.empty()) {
    listener = ql::net::ListenPipe(options.pipe);
    if (listener < 0) {
      std::fprintf(stderr, "qlagent: cannot listen on %s\n", options.pipe.c_str());
      return 1;
    }
  }

  std::printf("ready %u %s\n", ql::net::ThisStation().Port(), ql::net::FormatStation(station->station).c_str());
  // Standard output may be buffered when it is not a terminal, so a program waiting for the ready
  // line would not see it without the flush.
  std::fflush(stdout);
  while (!InputEnded()) {
    ql::net::ThisStation().Poll(5);
    if (working && ql::clock::TickMs() >= nextProgress) {
      SendIpx(self, *working, progress);
      nextProgress = ql::clock::TickMs() + static_cast<std::uint64_t>(options.workingMs);
    }
    if (listener < 0) continue;
    // The list is rebuilt on each turn with the listener at index 0, so the connections start at
    // 1.
    std::vector<pollfd> watch{{listener, POLLIN, 0}};
    for (int fd : pipes) watch.push_back({fd, POLLIN, 0});
    if (poll(watch.data(), watch.size(), 5) <= 0) continue;
    std::vector<int> closed;
    for (std::size_t i = 1; i < watch.size(); ++i) {
      if ((watch[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      AgentBlock request{};
      // One receive has to bring a whole block. A shorter count, 0 from a client that has left, or
      // an error closes the connection.
      const ssize_t n = recv(watch[i].fd, request.data(), request.size(), 0);
      if (n != static_cast<ssize_t>(kAgentBlockSize)) {
        close(watch[i].fd);
        closed.push_back(watch[i].fd);
        continue;
      }
      // MSG_NOSIGNAL keeps a client that has already gone from ending the agent with SIGPIPE.
      for (const auto& reply : agent.Answer(request, "pipe", false))
        send(watch[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    // Must come before the accept: the system may give a new connection the number of one just
    // closed, and erasing afterwards would drop the new one too.
    std::erase_if(pipes, [&](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); });
    if (watch[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) pipes.push_back(fd);
    }
  }
  for (int fd : pipes) close(fd);
  if (listener >= 0) close(listener);
  return 0;
}
