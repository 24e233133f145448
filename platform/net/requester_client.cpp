/*
 * Emulates a resident network requester that programs find through interrupt 2Fh and then far-call
 * with a function and a module number. The Requester keeps server connections by handle, and Call
 * dispatches to methods that attach, log in, send core requests or answer queries about them. Its
 * interrupt 21h handler keeps the redirected drives, each tied to a connection and a directory
 * handle on that server, so detaching a connection drops its drives too. A handle has to be
 * allocated and then attached before it can log in or carry requests.
 */
#include "platform/net/requester_client.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/client_links.h"
#include "platform/net/dos_services.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

constexpr std::uint16_t kNotInUse = 0x8801;
constexpr std::uint16_t kNoMoreEntries = 0x8808;
constexpr std::uint16_t kBadParameter = 0x8836;
constexpr std::uint16_t kNotNetworkDrive = 0x883C;
constexpr std::uint16_t kAlreadyAttached = 0x8800;
constexpr std::uint16_t kFirstHandle = 9;
constexpr std::size_t kMostConnections = 16;

// One entry of the connection table. `state` is 49 after the attachment at load, 50 after Attach,
// 51 after Login and 0 after Detach, unless SetValue overwrites it.
struct Connection {
  Link link;
  std::string name;
  std::uint16_t state = 0;          // item 1
  std::uint8_t authenticated = 0;   // item 3
  std::uint8_t item4 = 0;
  std::uint16_t item15 = 0;
  std::array<std::uint8_t, 24> loginKeys{};
};

// A drive letter standing for a server directory. `handle` is the server's directory handle,
// needed to release it later; `user` is the caller's CX, handed back when the list is read.
struct Redirection {
  std::string local;   // "F:"
  std::string remote;  // "\\SERVER\VOL\DIR"
  std::uint16_t user = 0;
  std::uint16_t connection = 0;
  std::uint8_t handle = 0;
};

class Requester {
 public:
  explicit Requester(const NetConfig& config) : servers_(KnownServers(config)) {
    const std::string version = config.Value("corvanet", "requester-version").value_or("1.20");
    std::sscanf(version.c_str(), "%hhu.%hhu", &version_[0], &version_[1]);
    entry_ = RegisterFarEntry([this](Registers& r, std::span<const std::uint16_t> stack) {
      r.ax = stack.size() >= 2 ? Call(r, stack[0], stack[1]) : kBadParameter;
    });
    multiplex_ = InstallInterruptHandler(0x2F, [this](Registers& r) {
      // This is how a program finds the requester: AX comes back 0 with the far entry point in
      // ES:BX. Other multiplex calls are left to the next handler.
      if (r.ax != 0x7A20 || r.bx != 0) return false;
      r.ax = 0;
      r.es = entry_.segment;
      r.bx = entry_.offset;
      return true;
    });
    // The requester offers the shell's station-number call and is the network redirector.
    dos_ = InstallInterruptHandler(0x21, [this](Registers& r) { return ServeDos(r); });
    drives_ = AddNetworkDrives({[this](int drive) { return FindRedirection(drive) != nullptr; }, 26});
    // Only the first known server is attached at load. If that fails the entry is erased, so its
    // handle is free again and there is no primary connection.
    if (!servers_.empty()) {
      const std::uint16_t handle = Allocate();
      Connection& c = connections_[handle];
      c.name = servers_.front().name;
      c.link.server = servers_.front().address;
      if (c.link.Open() == 0) {
        c.state = 49;
        primary_ = handle;
      } else {
        connections_.erase(handle);
      }
    }
  }

  // The handlers and the drive callback capture `this`, so they have to be withdrawn before the
  // members go.
  ~Requester() {
    RemoveInterruptHandler(dos_);
    RemoveInterruptHandler(multiplex_);
    RemoveFarEntry(entry_);
    RemoveNetworkDrives(drives_);
  }

 private:
  // Takes the lowest free handle: with 9 and 11 in use the next is 10. The entry is made at once,
  // which is what reserves the number.
  std::uint16_t Allocate() {
    std::uint16_t handle = kFirstHandle;
    while (connections_.contains(handle)) ++handle;
    connections_[handle] = Connection();
    return handle;
  }

  Connection* Find(std::uint16_t handle) {
    const auto it = connections_.find(handle);
    return it == connections_.end() ? nullptr : &it->second;
  }
  Connection* Attached(std::uint16_t handle) {
    Connection* c = Find(handle);
    return c != nullptr && c->link.open ? c : nullptr;
  }

  std::uint16_t Call(Registers& r, std::uint16_t function, std::uint16_t module) {
    // Module and function are joined into one number for the switch: module 16, function 4 gives
    // 1004h, written 16 << 8 | 4 below.
    switch (module << 8 | function) {
      case 16 << 8 | 4:
        if (connections_.size() >= kMostConnections) return kNoMoreEntries;
        r.cx = Allocate();
        return 0;
      case 16 << 8 | 5: return Attached(r.cx) ? 0 : kNotInUse;
      case 16 << 8 | 6:
        if (!Find(r.cx)) return kNotInUse;
        // Detach looks the entry up and clears the drives and the primary that refer to it, so it
        // has to run before the erase.
        if (Find(r.cx)->link.open) Detach(r.cx);
        connections_.erase(r.cx);
        return 0;
      case 16 << 8 | 7: return GetValue(r);
      case 16 << 8 | 8: return SetValue(r);
      // Lists the attached connections by position, from 1, in handle order. With 9 and 11 open
      // and 10 only allocated, BX = 2 gives 11; position 0 or one past the last gives kNotInUse.
      case 16 << 8 | 10: {
        std::uint16_t index = 0;
        for (const auto& [handle, c] : connections_) {
          if (!c.link.open || ++index != r.bx) continue;
          r.cx = handle;
          return 0;
        }
        return kNotInUse;
      }
      case 16 << 8 | 13: {
        Connection* c = Attached(r.cx);
        const auto out = ResolveFar(EsDi(r), 48);
        if (c == nullptr) return kNotInUse;
        if (out.empty()) return kBadParameter;
        std::fill(out.begin(), out.end(), 0);
        std::copy(c->name.begin(), c->name.end(), out.begin());
        return 0;
      }
      case 16 << 8 | 14: {
        std::string_view name;
        if (!ReadFarText(DsSi(r), 47, name)) return kBadParameter;
        for (const auto& [handle, c] : connections_) {
          if (c.link.open && c.name == UpperCase(name)) {
            r.cx = handle;
            return 0;
          }
        }
        return kNotInUse;
      }
      case 16 << 8 | 15:
        r.cx = static_cast<std::uint16_t>(std::count_if(connections_.begin(), connections_.end(),
                                                        [](const auto& e) { return e.second.link.open; }));
        return 0;
      case 16 << 8 | 16:
        if (!Attached(r.cx)) return kNotInUse;
        r.dx = 0;
        return 0;
      case 32 << 8 | 6: return CoreRequest(r);
      case 48 << 8 | 4: return Attach(r);
      case 48 << 8 | 5: return Attached(r.cx) ? Detach(r.cx) : kNotInUse;
      case 48 << 8 | 8: return Login(r);
      case 48 << 8 | 16: return Security(r);
      case 50 << 8 | 12: return Attached(r.cx) ? 0 : kNotInUse;
      case 64 << 8 | 1: r.bx = Pair(version_[0], version_[1]); return 0;
      case 64 << 8 | 8: return DrivePath(r);
      case 67 << 8 | 4:
        if (r.bx == 1) {
          r.cx = Attached(primary_) ? primary_ : 0;
          return 0;
        }
        if (r.bx == 2) {
          if (r.cx != 0 && !Attached(r.cx)) return kNotInUse;
          primary_ = r.cx;
          return 0;
        }
        return kBadParameter;
      // The entry point stores the returned value in AX, so the letter is set in AL and the whole
      // of AX returned to keep AH. With last local drive 5 (E:) the letter is F.
      case 67 << 8 | 9: SetLow(r.ax, static_cast<std::uint8_t>('A' + DosLastLocalDrive())); return r.ax;
      default: return kBadParameter;
    }
  }

  std::uint16_t GetValue(Registers& r) {
    Connection* c = Attached(r.cx);
    if (c == nullptr) return kNotInUse;
    const std::uint8_t item = High(r.bx);
    // The caller's buffer must hold what the item writes: one byte, a 12-byte address or two
    // bytes. An unknown item is sized as 2 here and refused by the switch.
    const std::size_t size = item == 3 || item == 4 ? 1 : item == 17 ? 12 : 2;
    const auto out = ResolveFar(EsDi(r), size);
    if (out.empty()) return kBadParameter;
    switch (item) {
      case 1: out[0] = static_cast<std::uint8_t>(c->state); out[1] = static_cast<std::uint8_t>(c->state >> 8); return 0;
      case 3: out[0] = c->authenticated; return 0;
      case 4: out[0] = c->item4; return 0;
      case 8: out[0] = c->link.major; out[1] = c->link.minor; return 0;
      case 13: out[0] = static_cast<std::uint8_t>(c->link.number); out[1] = static_cast<std::uint8_t>(c->link.number >> 8); return 0;
      case 15: out[0] = static_cast<std::uint8_t>(c->item15); out[1] = static_cast<std::uint8_t>(c->item15 >> 8); return 0;
      case 17: c->link.server.ToBytes(out.data()); return 0;
      default: return kBadParameter;
    }
  }

  // Works on a handle that is only allocated, unlike GetValue. Byte items take DL and word items
  // the whole of DX.
  std::uint16_t SetValue(Registers& r) {
    Connection* c = Find(r.cx);
    if (c == nullptr) return kNotInUse;
    switch (High(r.bx)) {
      case 1: c->state = r.dx; return 0;
      case 3: c->authenticated = Low(r.dx); return 0;
      case 4: c->item4 = Low(r.dx); return 0;
      case 15: c->item15 = r.dx; return 0;
      default: return kBadParameter;
    }
  }

  // Sends one request gathered from several pieces of memory and spreads the reply over others.
  // DS:SI and ES:DI point to the lists of pieces, BX and DX count them, and CX returns the reply
  // length.
  std::uint16_t CoreRequest(Registers& r) {
    Connection* c = Attached(r.cx);
    if (c == nullptr) return kNotInUse;
    const auto gather = [](FarPointer list, std::uint16_t count, std::vector<std::span<std::uint8_t>>& out) {
      if (count > 16) return false;
      const auto entries = ResolveFar(list, count * 6u);
      if (count != 0 && entries.empty()) return false;
      for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t* e = entries.data() + i * 6;
        const std::uint16_t length = static_cast<std::uint16_t>(e[4] | e[5] << 8);
        // ResolveFar answers an empty span for length 0 as well as for a bad pointer, so empty
        // pieces are skipped before they could count as errors.
        if (length == 0) continue;
        const auto memory = ResolveFar(GetFarPointer(e), length);
        if (memory.empty()) return false;
        out.push_back(memory);
      }
      return true;
    };
    std::vector<std::span<std::uint8_t>> requestParts, replyParts;
    if (!gather(DsSi(r), r.bx, requestParts) || !gather(EsDi(r), r.dx, replyParts)) return kBadParameter;
    std::vector<std::uint8_t> request;
    for (const auto& part : requestParts) request.insert(request.end(), part.begin(), part.end());
    std::size_t room = 0;
    for (const auto& part : replyParts) room += part.size();
    if (request.size() > kCoreMaxData) return kBadParameter;
    const CoreReply answer = c->link.Request(static_cast<std::uint8_t>(r.ax), request, room);
    if (answer.code != 0) return answer.code;
    std::size_t at = 0;
    for (const auto& part : replyParts) {
      // A reply of 10 bytes over pieces of 4 and 8 puts 4 in the first and 6 in the second; once
      // it is used up, n is 0 and later pieces stay unchanged.
      const std::size_t n = std::min(part.size(), answer.data.size() - at);
      std::copy_n(answer.data.begin() + static_cast<std::ptrdiff_t>(at), n, part.begin());
      at += n;
    }
    r.cx = static_cast<std::uint16_t>(answer.data.size());
    return ReplyCode(answer);
  }

  std::uint16_t Attach(Registers& r) {
    Connection* c = Find(r.cx);
    std::string_view name;
    if (c == nullptr) return kNotInUse;
    if (!ReadFarText(DsSi(r), 47, name) || name.empty()) return kBadParameter;
    if (c->link.open) return kAlreadyAttached;
    const std::string upper = UpperCase(name);
    std::optional<IpxAddress> address;
    for (const KnownServer& s : servers_)
      if (s.name == upper) address = s.address;
    for (auto& [handle, other] : connections_) {
      if (address) break;
      if (other.link.open) address = ReadServerAddress(other.link, upper);
    }
    if (!address) return 0x89FC;
    // A fresh Link drops what an earlier attachment on this handle left. If Open fails, the handle
    // stays allocated and its name and state are not touched.
    c->link = Link();
    c->link.server = *address;
    if (const std::uint16_t code = c->link.Open(); code != 0) return code;
    c->name = upper;
    c->state = 50;
    c->authenticated = 0;
    return 0;
  }

  std::uint16_t Detach(std::uint16_t handle) {
    Connection* c = Find(handle);
    c->link.Close();
    c->authenticated = 0;
    c->state = 0;
    // Redirections name their connection by handle, and Allocate gives freed handles out again, so
    // one left behind could end up on another server.
    std::erase_if(redirections_, [&](const Redirection& d) { return d.connection == handle; });
    if (primary_ == handle) primary_ = 0;
    return 0;
  }

  std::uint16_t Login(Registers& r) {
    Connection* c = Attached(r.cx);
    std::string_view name, password;
    if (c == nullptr) return kNotInUse;
    if (!ReadFarText(DsSi(r), 47, name) || !ReadFarText(EsDi(r), 127, password)) return kBadParameter;
    std::array<std::uint8_t, 24> keys{};
    const std::uint16_t code = KeyedLogin(c->link, UpperCase(name), r.bx, password, keys.data());
    if (code != 0) return code;
    c->authenticated = 1;
    c->state = 51;
    c->loginKeys = keys;
    return 0;
  }

  // AL picks the call. The pair in security_ is one setting for the whole client: 4 stores it, 1
  // reads it, and 6 negotiates it with the server of the connection in CX.
  std::uint16_t Security(Registers& r) {
    switch (Low(r.ax)) {
      case 1: r.cx = security_[0]; r.dx = security_[1]; return 0;
      case 4: security_[0] = r.cx; security_[1] = r.dx; return 0;
      case 6: {
        Connection* c = Attached(r.cx);
        return c == nullptr ? kNotInUse : c->link.Negotiate(security_[0], security_[1]);
      }
      case 2: {
        Connection* c = Attached(r.cx);
        const auto keys = ResolveFar(DsSi(r), 24);
        if (c == nullptr) return kNotInUse;
        if (keys.empty()) return kBadParameter;
        std::copy(keys.begin(), keys.end(), c->loginKeys.begin());
        return 0;
      }
      default: return kBadParameter;
    }
  }

  // Drives count from 1 for A:, so 6 looks for "F:". The pointer holds only until redirections_
  // next changes.
  Redirection* FindRedirection(int drive) {
    const std::string local{static_cast<char>('A' + drive - 1), ':'};
    for (Redirection& d : redirections_)
      if (d.local == local) return &d;
    return nullptr;
  }

  std::uint16_t DrivePath(Registers& r) {
    std::string_view local;
    const auto out = ResolveFar(EsDi(r), 512);
    if (!ReadFarText(DsSi(r), 15, local) || out.empty() || local.size() != 2) return kBadParameter;
    Redirection* d = FindRedirection(std::toupper(static_cast<unsigned char>(local[0])) - 'A' + 1);
    if (d == nullptr) return kNotNetworkDrive;
    std::fill(out.begin(), out.end(), 0);
    std::copy(d->remote.begin(), d->remote.end(), out.begin());
    return 0;
  }

  bool ServeDos(Registers& r) {
    // Carry is cleared before it is known whether the call is served here, so success needs no
    // further step; fail sets it again.
    r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
    if (High(r.ax) == 0xDC) {
      const Connection* c = Attached(primary_);
      const std::uint16_t number = c != nullptr ? c->link.number : 0;
      SetLow(r.ax, static_cast<std::uint8_t>(number));
      r.cx = Pair(static_cast<std::uint8_t>('0' + number / 10 % 10), static_cast<std::uint8_t>('0' + number % 10));
      return true;
    }
    const auto fail = [&](std::uint16_t code) {
      r.ax = code;
      r.flags |= kCarryFlag;
      return true;
    };
    switch (r.ax) {
      case 0x5F02: {
        // BX is an index from 0. A caller lists the drives by raising it until code 18 comes back;
        // removing a drive moves the later ones down.
        if (r.bx >= redirections_.size()) return fail(18);
        const Redirection& d = redirections_[r.bx];
        const auto local = ResolveFar(DsSi(r), 16);
        const auto remote = ResolveFar(EsDi(r), 128);
        if (local.empty() || remote.empty()) return fail(1);
        std::fill(local.begin(), local.end(), 0);
        std::fill(remote.begin(), remote.end(), 0);
        std::copy(d.local.begin(), d.local.end(), local.begin());
        std::copy(d.remote.begin(), d.remote.end(), remote.begin());
        r.bx = Pair(0, 4);
        r.cx = d.user;
        return true;
      }
      case 0x5F03: {
        std::string_view local, remote;
        if (Low(r.bx) != 4 || !ReadFarText(DsSi(r), 15, local) || !ReadFarText(EsDi(r), 127, remote) ||
            local.size() != 2 || local[1] != ':')
          return fail(1);
        const int drive = std::toupper(static_cast<unsigned char>(local[0])) - 'A' + 1;
        if (drive < 1 || drive > 26) return fail(15);
        if (drive <= DosLastLocalDrive() || FindRedirection(drive) != nullptr) return fail(85);
        return Redirect(r, drive, std::string(remote)) ? true : true;
      }
      case 0x5F04: {
        std::string_view local;
        if (!ReadFarText(DsSi(r), 15, local) || local.size() != 2) return fail(15);
        Redirection* d = FindRedirection(std::toupper(static_cast<unsigned char>(local[0])) - 'A' + 1);
        if (d == nullptr) return fail(15);
        // The server is asked to release the directory handle only while the connection is open.
        // Its answer is not looked at, and the drive goes either way.
        if (Connection* c = Attached(d->connection)) {
          const std::uint8_t request[] = {0, 2, 20, d->handle};
          c->link.Request(22, request, 0);
        }
        std::erase_if(redirections_, [&](const Redirection& e) { return &e == d; });
        return true;
      }
      default: return false;
    }
  }

  // Splits \\SERVER\VOL\DIR into the server's name and the form VOL:DIR, asks that server for a
  // directory handle and records the drive. A remote without a directory, \\SERVER\VOL, becomes
  // VOL: with nothing after it.
  bool Redirect(Registers& r, int drive, std::string remote) {
    const auto fail = [&](std::uint16_t code) {
      r.ax = code;
      r.flags |= kCarryFlag;
      return true;
    };
    for (char& ch : remote) if (ch == '/') ch = '\\';
    remote = UpperCase(remote);
    // \\SERVER\VOL\DIR...
    if (remote.size() < 3 || remote[0] != '\\' || remote[1] != '\\') return fail(3);
    const auto serverEnd = remote.find('\\', 2);
    if (serverEnd == std::string::npos) return fail(3);
    const std::string server = remote.substr(2, serverEnd - 2);
    const std::string rest = remote.substr(serverEnd + 1);
    const auto volumeEnd = rest.find('\\');
    const std::string path = volumeEnd == std::string::npos ? rest + ":" : rest.substr(0, volumeEnd) + ":" + rest.substr(volumeEnd + 1);
    std::uint16_t handle = 0;
    // `handle` stays 0 when no attached server has the name. Handles begin at 9, so Attached(0)
    // finds nothing and the answer is 53.
    for (auto& [h, c] : connections_)
      if (c.link.open && c.name == server) handle = h;
    Connection* c = Attached(handle);
    if (c == nullptr) return fail(53);
    // The first two bytes are the length of the rest, high byte first. SYS:PUBLIC has 10
    // characters, so 14 counts them and the four bytes 18, 0, letter and path length. The limit of
    // 127 on the remote text keeps both lengths within one byte.
    std::vector<std::uint8_t> request = {0, static_cast<std::uint8_t>(path.size() + 4), 18, 0,
                                         static_cast<std::uint8_t>('A' + drive - 1),
                                         static_cast<std::uint8_t>(path.size())};
    request.insert(request.end(), path.begin(), path.end());
    const CoreReply answer = c->link.Request(22, request, 2);
    if (ReplyCode(answer) != 0 || answer.data.size() < 2) return fail(3);
    // Recorded only once the server has given a handle, its first reply byte. The remote is kept
    // with backslashes and in upper case.
    redirections_.push_back({std::string{static_cast<char>('A' + drive - 1), ':'}, remote, r.cx, handle, answer.data[0]});
    return true;
  }

  std::vector<KnownServer> servers_;
  // Entries keep their address while others come and go, so a Connection pointer holds until its
  // own entry is erased.
  std::map<std::uint16_t, Connection> connections_;
  std::vector<Redirection> redirections_;
  std::uint16_t primary_ = 0;
  std::uint16_t security_[2] = {1, 1};
  std::uint8_t version_[2] = {1, 20};
  FarPointer entry_{};
  int multiplex_ = 0, dos_ = 0, drives_ = 0;
};

std::unique_ptr<Requester>& RequesterSlot() {
  static auto* requester = new std::unique_ptr<Requester>;
  return *requester;
}

}  // namespace

void InstallRequesterClient(const NetConfig& config) {
  // The old instance goes first, since its handlers would otherwise still be installed while the
  // new one is built.
  RemoveRequesterClient();
  RequesterSlot() = std::make_unique<Requester>(config);
}

void RemoveRequesterClient() { RequesterSlot().reset(); }

}  // namespace ql::net
