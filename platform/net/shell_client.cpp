/*
 * Emulates a resident network shell that serves its calls through interrupt 21h. Drive handles,
 * flags, connection slots and server names live in one block of bytes registered as a far segment,
 * so a program can fill in a slot's server address there and then ask for the attachment. Links,
 * drive roots and current directories are kept beside it, out of the callers' reach. Mapping a
 * drive or changing its directory first obtains a new directory handle from the server, then puts
 * it in the tables in place of the old one. Core and directory requests go to the slot that
 * RequestSlot picks.
 */
#include "platform/net/shell_client.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/client_links.h"
#include "platform/net/dos_services.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

// The shell's tables, one block of memory that the network library reads and writes through
// the far pointers of EF00h to EF04h.
constexpr std::size_t kDriveHandles = 0;
// The first three tables hold one byte for each of 32 drives, 96 bytes together; 8 entries of 32
// and 8 of 48 bring the block to 736.
constexpr std::size_t kDriveFlags = 32;
constexpr std::size_t kDriveConnections = 64;
constexpr std::size_t kConnectionTable = 96;   // 8 entries of 32 bytes
constexpr std::size_t kServerNames = 352;      // 8 entries of 48 bytes
constexpr std::size_t kTablesSize = 736;
constexpr std::size_t kSlots = 8;

constexpr std::uint8_t kFlagLocal = 0x80;
constexpr std::uint8_t kFlagPermanent = 0x01;

// Slots run from 1 to 8 and drives from 1 to 32, with 0 for none, so indexes into the tables and
// arrays subtract one.
class Shell {
 public:
  explicit Shell(const NetConfig& config) : segment_(tables_) {
    const std::string version = config.Value("corvanet", "shell-version").value_or("4.0.0");
    std::sscanf(version.c_str(), "%hhu.%hhu.%hhu", &version_[0], &version_[1], &version_[2]);
    for (int d = 1; d <= DosLastLocalDrive() && d <= 32; ++d) tables_[kDriveFlags + d - 1] = kFlagLocal;
    drives_ = AddNetworkDrives({[this](int drive) { return IsNetworkDrive(drive); }, 32});
    handler_ = InstallInterruptHandler(0x21, [this](Registers& r) { return Serve(r); });
    const auto servers = KnownServers(config);
    if (!servers.empty()) AttachAtLoad(servers.front());
  }

  ~Shell() {
    RemoveInterruptHandler(handler_);
    RemoveNetworkDrives(drives_);
  }

 private:
  // The slot must be 1 to 8. Entry(2) starts at 96 + 32 = 128, and Name(2) at 352 + 48 = 400.
  std::uint8_t* Entry(int slot) { return tables_.data() + kConnectionTable + (slot - 1) * 32; }
  std::uint8_t* Name(int slot) { return tables_.data() + kServerNames + (slot - 1) * 48; }
  bool InUse(int slot) const {
    // The range test comes first, so a slot number straight from a register can be passed. An
    // entry whose first byte is 0xFF is in use.
    return slot >= 1 && slot <= static_cast<int>(kSlots) && tables_[kConnectionTable + (slot - 1) * 32] == 0xFF;
  }
  bool IsNetworkDrive(int drive) const {
    // Only the two low bits are looked at, so kFlagPermanent makes a network drive and kFlagLocal
    // alone does not.
    return drive >= 1 && drive <= 32 && (tables_[kDriveFlags + drive - 1] & 3) != 0;
  }

  void AttachAtLoad(const KnownServer& server) {
    // Fills slot 1 the way a caller would through the shared tables, because Attach takes the
    // address from there and refuses an unmarked slot. A failed attachment wipes it again.
    std::uint8_t* entry = Entry(1);
    entry[0] = 0xFF;
    entry[1] = 1;
    server.address.ToBytes(entry + 2);
    std::copy(server.name.begin(), server.name.end(), Name(1));
    if (Attach(1) == 0) {
      primary_ = 1;
    } else {
      std::fill_n(entry, 32, 0);
      std::fill_n(Name(1), 48, 0);
    }
  }

  std::uint8_t Attach(int slot) {
    if (!InUse(slot)) return 0xFF;
    Link& link = links_[slot - 1];
    link = Link();
    link.server = IpxAddress::FromBytes(Entry(slot) + 2);
    const std::uint16_t code = link.Open();
    // Callers get one byte: 89FCh becomes FCh, while codes outside 8900h to 89FFh become FFh, as
    // their low byte alone could be misread, even as 0.
    if (code != 0) return code >= 0x8900 && code <= 0x89FF ? static_cast<std::uint8_t>(code) : 0xFF;
    std::uint8_t* entry = Entry(slot);
    entry[23] = static_cast<std::uint8_t>(link.number);
    entry[27] = static_cast<std::uint8_t>(link.number);
    entry[28] = static_cast<std::uint8_t>(link.number >> 8);
    return 0;
  }

  std::uint8_t Detach(int slot) {
    if (!InUse(slot)) return 0xFF;
    links_[slot - 1].Close();
    // The order number is read before the entry is wiped, and higher ones then close the gap:
    // removing 2 from 1, 2, 3 leaves 1, 2.
    const std::uint8_t order = Entry(slot)[1];
    std::fill_n(Entry(slot), 32, 0);
    std::fill_n(Name(slot), 48, 0);
    for (int s = 1; s <= static_cast<int>(kSlots); ++s)
      if (InUse(s) && Entry(s)[1] > order) --Entry(s)[1];
    for (int d = 1; d <= 32; ++d) {
      if (tables_[kDriveConnections + d - 1] == slot) ForgetDrive(d);
    }
    if (preferred_ == slot) preferred_ = 0;
    if (primary_ == slot) primary_ = 0;
    return 0;
  }

  void ForgetDrive(int d) {
    tables_[kDriveHandles + d - 1] = 0;
    tables_[kDriveConnections + d - 1] = 0;
    tables_[kDriveFlags + d - 1] = d <= DosLastLocalDrive() ? kFlagLocal : 0;
    roots_[d - 1].clear();
    below_[d - 1].clear();
  }

  // The connection a request goes to: the preferred one, else the primary, else the first.
  int RequestSlot() const {
    if (InUse(preferred_)) return preferred_;
    if (InUse(primary_)) return primary_;
    for (int s = 1; s <= static_cast<int>(kSlots); ++s)
      if (InUse(s)) return s;
    return 0;
  }

  static void Fail(Registers& r, std::uint16_t code) {
    r.ax = code;
    r.flags |= kCarryFlag;
  }

  bool Serve(Registers& r) {
    r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
    const std::uint8_t ah = High(r.ax);
    // The calls picked by AH alone come first, since AL may carry a parameter, as F2h's function
    // number does; the rest need the whole of AX.
    switch (ah) {
      case 0xDC: {
        const int slot = RequestSlot();
        // Station 107 gives AL = 107 and CX = '0', '7', its last two decimal digits. Without a
        // connection the number is 0.
        const std::uint16_t number = slot == 0 ? 0 : links_[slot - 1].number;
        SetLow(r.ax, static_cast<std::uint8_t>(number));
        r.cx = Pair(static_cast<std::uint8_t>('0' + number / 10 % 10), static_cast<std::uint8_t>('0' + number % 10));
        return true;
      }
      case 0xE2: DirectoryRequest(r); return true;
      case 0xF2: CoreRequest(r); return true;
      case 0x3B: return ChangeDirectory(r);
      default: break;
    }
    switch (r.ax) {
      case 0xB301: r.cx = security_[0]; r.dx = security_[1]; SetLow(r.ax, 0); return true;
      case 0xB304: security_[0] = r.cx; security_[1] = r.dx; SetLow(r.ax, 0); return true;
      case 0xB302: {
        const auto keys = ResolveFar(DsSi(r), 24);
        const int slot = Low(r.dx);
        if (keys.empty() || !InUse(slot)) { SetLow(r.ax, 0xFF); return true; }
        std::copy(keys.begin(), keys.end(), loginKeys_[slot - 1].begin());
        SetLow(r.ax, 0);
        return true;
      }
      case 0xB306: {
        // DL = 0 means the connection that requests go to at the moment; other values name a slot.
        const int slot = Low(r.dx) == 0 ? RequestSlot() : Low(r.dx);
        if (!InUse(slot)) { SetLow(r.ax, 0xFF); return true; }
        const std::uint16_t code = links_[slot - 1].Negotiate(security_[0], security_[1]);
        SetLow(r.ax, code == 0 ? 0 : code >= 0x8900 ? static_cast<std::uint8_t>(code) : 0xFF);
        return true;
      }
      case 0xE900: {
        // DX counts drives from 0 here, so 5 asks for F:, while E905h and E907h take BX from 1.
        const int d = r.dx + 1;
        if (d < 1 || d > 32) { r.ax = 0; return true; }
        r.ax = Pair(tables_[kDriveFlags + d - 1], tables_[kDriveHandles + d - 1]);
        return true;
      }
      case 0xE905: SetLow(r.ax, MapDrive(r.bx, DsDx(r))); return true;
      case 0xE907: {
        const int d = r.bx;
        SetLow(r.ax, d >= 1 && d <= 32 ? Levels(below_[d - 1]) : 0);
        return true;
      }
      case 0xEA01: {
        if (const auto out = ResolveFar(EsDi(r), 40); !out.empty()) {
          static constexpr char kNames[] = "MS-DOS\0V6.22\0IBM_PC\0IBM";
          std::fill(out.begin(), out.end(), 0);
          std::copy(std::begin(kNames), std::end(kNames), out.begin());
        }
        r.bx = Pair(version_[0], version_[1]);
        SetLow(r.cx, version_[2]);
        SetLow(r.ax, 0);
        return true;
      }
      case 0xEF00: case 0xEF01: case 0xEF02: case 0xEF03: case 0xEF04: {
        static constexpr std::size_t kTables[] = {kDriveHandles, kDriveFlags, kDriveConnections,
                                                  kConnectionTable, kServerNames};
        r.es = segment_.Segment();
        // The case labels hold AL to 0 to 4, the indexes of kTables. ES:SI points at the live
        // tables, so what a caller writes there takes effect directly.
        r.si = static_cast<std::uint16_t>(kTables[Low(r.ax)]);
        SetLow(r.ax, 0);
        return true;
      }
      // A slot that is not in use is accepted here, since RequestSlot passes over it; F004h
      // refuses one.
      case 0xF000: preferred_ = Low(r.dx) <= kSlots ? Low(r.dx) : 0; SetLow(r.ax, 0); return true;
      case 0xF001: SetLow(r.ax, static_cast<std::uint8_t>(preferred_)); return true;
      case 0xF004: {
        const int slot = Low(r.dx);
        if (slot != 0 && !InUse(slot)) { SetLow(r.ax, 0xFF); return true; }
        primary_ = slot;
        SetLow(r.ax, 0);
        return true;
      }
      case 0xF005: SetLow(r.ax, static_cast<std::uint8_t>(InUse(primary_) ? primary_ : 0)); return true;
      case 0xF100: SetLow(r.ax, Attach(Low(r.dx))); return true;
      case 0xF101: SetLow(r.ax, Detach(Low(r.dx))); return true;
      default: return false;
    }
  }

  void CoreRequest(Registers& r) {
    const int slot = RequestSlot();
    if (slot == 0 || !links_[slot - 1].open) return Fail(r, kNetNoConnection);
    const auto request = ResolveFar(DsSi(r), r.cx);
    const auto reply = ResolveFar(EsDi(r), r.dx);
    // An empty span is an error only for a length above 0, because ResolveFar answers one for
    // length 0 too.
    if ((r.cx != 0 && request.empty()) || (r.dx != 0 && reply.empty()) || r.cx > kCoreMaxData)
      return Fail(r, 1);
    const CoreReply answer = links_[slot - 1].Request(Low(r.ax), request, r.dx);
    if (answer.code != 0) return Fail(r, answer.code);
    std::copy(answer.data.begin(), answer.data.end(), reply.begin());
    r.cx = static_cast<std::uint16_t>(answer.data.size());
    // A refusal by the server comes back in AL with carry clear; carry is kept for a missing
    // connection, bad buffers or a failed link request.
    SetLow(r.ax, answer.completion);
  }

  // The old directory-request form: lengths low byte first, as the shell's callers keep them;
  // on the wire the length goes high byte first like every core request's.
  void DirectoryRequest(Registers& r) {
    const int slot = RequestSlot();
    const auto requestLength = ResolveFar(DsSi(r), 2);
    const auto replyRoom = ResolveFar(EsDi(r), 2);
    if (slot == 0 || !links_[slot - 1].open) return Fail(r, kNetNoConnection);
    if (requestLength.empty() || replyRoom.empty()) return Fail(r, 1);
    const std::size_t length = requestLength[0] | requestLength[1] << 8;
    const std::size_t room = replyRoom[0] | replyRoom[1] << 8;
    const auto request = ResolveFar(DsSi(r), length + 2);
    const auto reply = ResolveFar(EsDi(r), room + 2);
    if (request.empty() || reply.empty() || length + 2 > kCoreMaxData) return Fail(r, 1);
    // Works on a copy, so the caller's buffer keeps its own byte order. Length 300 stands there as
    // 2C 01 and goes out as 01 2C.
    std::vector<std::uint8_t> wire(request.begin(), request.end());
    wire[0] = static_cast<std::uint8_t>(length >> 8);
    wire[1] = static_cast<std::uint8_t>(length);
    const CoreReply answer = links_[slot - 1].Request(22, wire, room);
    if (answer.code != 0) return Fail(r, answer.code);
    std::copy(answer.data.begin(), answer.data.end(), reply.begin() + 2);
    SetLow(r.ax, answer.completion);
    // A released handle takes the drives that stood on it along.
    if (answer.completion == 0 && length >= 2 && wire[2] == 20) ForgetHandle(slot, wire[3]);
  }

  void ForgetHandle(int slot, std::uint8_t handle) {
    for (int d = 1; d <= 32; ++d) {
      // A directory handle counts only together with its connection, so the slot has to match as
      // well.
      if (IsNetworkDrive(d) && tables_[kDriveConnections + d - 1] == slot && tables_[kDriveHandles + d - 1] == handle)
        ForgetDrive(d);
    }
  }

  // Asks the server for a directory handle of "VOL:PATH" on the slot's connection; the handle,
  // or nullopt with the completion byte.
  std::optional<std::uint8_t> AllocateHandle(int slot, char driveLetter, const std::string& path,
                                             std::uint8_t& completion) {
    std::vector<std::uint8_t> request = {0, static_cast<std::uint8_t>(path.size() + 4), 18, 0,
                                         static_cast<std::uint8_t>(driveLetter),
                                         static_cast<std::uint8_t>(path.size())};
    request.insert(request.end(), path.begin(), path.end());
    const CoreReply answer = links_[slot - 1].Request(22, request, 2);
    // nullopt must not come with completion 0, which MapDrive would hand on as success, so a link
    // failure and a reply that is too short both become FFh.
    completion = answer.code != 0 ? 0xFF : answer.completion;
    if (completion != 0) return std::nullopt;
    if (answer.data.size() < 2) {
      completion = 0xFF;
      return std::nullopt;
    }
    return answer.data[0];
  }

  void ReleaseHandle(int slot, std::uint8_t handle) {
    if (!InUse(slot)) return;
    const std::uint8_t request[] = {0, 2, 20, handle};
    links_[slot - 1].Request(22, request, 0);
  }

  std::uint8_t MapDrive(int d, FarPointer pathPointer) {
    std::string_view path;
    if (d < 1 || d > 32 || !ReadFarText(pathPointer, 255, path) || path.empty()) return 0xFF;
    if (d <= DosLastLocalDrive()) return 0xFF;  // a local drive keeps its letter
    const int slot = InUse(preferred_) ? preferred_ : RequestSlot();
    if (slot == 0) return 0xFF;
    const std::string root = UpperCase(path);
    std::uint8_t completion = 0;
    // The new handle is obtained before the old one is released, so a path the server refuses
    // leaves the drive mapped as it was.
    const auto handle = AllocateHandle(slot, static_cast<char>('A' + d - 1), root, completion);
    if (!handle) return completion;
    if (IsNetworkDrive(d)) ReleaseHandle(tables_[kDriveConnections + d - 1], tables_[kDriveHandles + d - 1]);
    tables_[kDriveHandles + d - 1] = *handle;
    tables_[kDriveFlags + d - 1] = kFlagPermanent;
    tables_[kDriveConnections + d - 1] = static_cast<std::uint8_t>(slot);
    roots_[d - 1] = root;
    below_[d - 1].clear();
    return 0;
  }

  // Counts names, not separators: "A\B" is 2 and "A" is 1, so the empty path needs its own answer
  // of 0.
  static std::uint8_t Levels(const std::string& below) {
    if (below.empty()) return 0;
    return static_cast<std::uint8_t>(1 + std::count(below.begin(), below.end(), '\\'));
  }

  // Works out the new path below the drive's root and asks the server for a handle to it. False
  // passes the call on to the next handler, for text that cannot be read or a drive that is not on
  // the network.
  bool ChangeDirectory(Registers& r) {
    std::string_view path;
    if (!ReadFarText(DsDx(r), 255, path)) return false;
    int d = DosCurrentDrive();
    if (path.size() >= 2 && path[1] == ':') {
      d = std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1;
      path.remove_prefix(2);
    }
    if (!IsNetworkDrive(d)) return false;  // DOS's own
    std::vector<std::string> parts;
    // A relative path starts from the names of the current directory: from "A\B", "..\C" drops B,
    // adds C and gives "A\C". A leading slash starts at the drive's root.
    if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
      std::string_view below = below_[d - 1];
      while (!below.empty()) {
        const auto cut = below.find('\\');
        parts.emplace_back(below.substr(0, cut));
        below = cut == std::string_view::npos ? std::string_view() : below.substr(cut + 1);
      }
    }
    for (std::size_t at = 0; at <= path.size();) {
      const auto cut = path.find_first_of("\\/", at);
      const std::string part = UpperCase(path.substr(at, cut == std::string_view::npos ? path.npos : cut - at));
      at = cut == std::string_view::npos ? path.size() + 1 : cut + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return Fail(r, 3), true;  // never above the drive's root
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    std::string below;
    for (const std::string& p : parts) below += (below.empty() ? "" : "\\") + p;
    const int slot = tables_[kDriveConnections + d - 1];
    const std::string& root = roots_[d - 1];
    // The root "VOL:" takes the path directly, giving "VOL:A\C", while "VOL:DIR" needs a
    // separator, giving "VOL:DIR\A\C".
    const std::string full = below.empty() ? root : root + (root.back() == ':' ? "" : "\\") + below;
    std::uint8_t completion = 0;
    const auto handle = AllocateHandle(slot, static_cast<char>('A' + d - 1), full, completion);
    if (!handle) return Fail(r, 3), true;
    ReleaseHandle(slot, tables_[kDriveHandles + d - 1]);
    tables_[kDriveHandles + d - 1] = *handle;
    below_[d - 1] = below;
    return true;
  }

  std::array<std::uint8_t, kTablesSize> tables_{};
  // Declared after tables_, so the bytes exist when the segment is registered and outlast its
  // removal.
  FarSegment segment_;
  std::array<Link, kSlots> links_{};
  std::array<std::array<std::uint8_t, 24>, kSlots> loginKeys_{};
  // roots_ holds the mapped path in upper case, and below_ the current directory under it without
  // a leading backslash.
  std::array<std::string, 32> roots_, below_;
  std::uint16_t security_[2] = {1, 1};
  std::uint8_t version_[3] = {4, 0, 0};
  int preferred_ = 0, primary_ = 0;
  int handler_ = 0;
  int drives_ = 0;
};

// The slot itself is never destroyed, so no Shell destructor runs at process exit;
// RemoveShellClient is what ends one.
std::unique_ptr<Shell>& ShellSlot() {
  static auto* shell = new std::unique_ptr<Shell>;
  return *shell;
}

}  // namespace

void InstallShellClient(const NetConfig& config) {
  RemoveShellClient();
  ShellSlot() = std::make_unique<Shell>(config);
}

void RemoveShellClient() { ShellSlot().reset(); }

}  // namespace ql::net
