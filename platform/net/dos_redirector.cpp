/*
 * Serves the DOS redirection calls by attaching host directories as network drives. A Redirector
 * reads its targets from the configuration, restores saved redirections and then hooks interrupts
 * 21h and 2Fh; 5F03h and WNetAddConnection both end in Redirect, which checks the request against
 * the targets, attaches the drive and saves the list. Handlers return true for a call they
 * answered and false to let it go on. The single instance lives in RedirectorSlot, and its list of
 * redirections is what the listing, cancelling and true-name calls work from.
 */
#include "platform/net/dos_redirector.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/dosfs/dosfs.h"
#include "platform/net/dos_services.h"
#include "platform/net/real_mode.h"
#include "platform/net/resident_programs.h"

namespace ql::net {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kDiskDevice = 4;
constexpr int kErrInvalidFunction = 1;
constexpr int kErrPathNotFound = 3;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidDrive = 15;
constexpr int kErrNoMoreEntries = 18;
// NFS targets have their own numbers where a share gets others: 50 for 53 (unknown server), 34 for
// 67 (unknown name), 7 for 5 (credentials missing) and 6 for 86 (credentials wrong).
constexpr int kErrNfsNotExported = 34;
constexpr int kErrNfsNoExports = 50;
constexpr int kErrNfsBadPassword = 6;
constexpr int kErrNfsAccessDenied = 7;
constexpr int kErrBadNetPath = 53;
constexpr int kErrBadNetName = 67;
constexpr int kErrAlreadyAssigned = 85;
constexpr int kErrBadPassword = 86;
constexpr int kErrInvalidLevel = 124;
// Offset of the texts in the 5F44h answer. The two far pointers fill the first 8 bytes and the
// rest up to here stays zero.
constexpr std::size_t kWorkstationTexts = 32;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Checks the shape only: four groups of one to three digits. A dot with no digit before it fails,
// as does a fourth digit in a group, and the final test catches a trailing dot or a wrong number
// of groups.
bool IsDottedAddress(std::string_view text) {
  int dots = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0) return false;
      ++dots;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && ++digits <= 3) {
      continue;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0;
}

// A share or an export of the configuration.
struct Target {
  bool nfs = false;
  std::string server;  // upper case, or the dotted address
  std::string name;    // the share (upper case, "" for the server alone) or the export path
  // Starts with '/', since AddTarget drops a line whose second word does not.
  std::string host;
  // Empty when the configuration line gives none. A share with an empty password asks for nothing,
  // and neither does an export with both empty.
  std::string user, password;
};

// One attached drive: 1 stands for A:. `remote` is the name shown to callers, `user` the CX value
// of 5F03h that 5F02h hands back, and `host` is kept so that SaveState can write the line again.
struct Redirection {
  int drive = 0;
  std::string remote;
  std::uint16_t user = 0;
  std::string host;
};

// A remote name as the caller gives it: "\\SERVER\SHARE[\SUB]" or "\\A.B.C.D/PATH", then
// options after blanks (" /l:s", " /u:USER").
struct RemoteName {
  bool nfs = false;
  std::string server, name, below, user;
};

// Splits a remote name into its parts, or gives nullopt when it does not start with two slashes of
// either kind and a server. "\\srv\pub\Docs\x" gives server SRV, name PUB and below "Docs\x".
// Server and share are folded to upper case so that they compare directly with the targets; an
// export path and `below` keep their case because they name case-sensitive paths.
std::optional<RemoteName> ParseRemote(std::string_view text) {
  const std::vector<std::string> words = Words(text);
  if (words.empty()) return std::nullopt;
  const std::string& name = words[0];
  if (name.size() < 3 || (name[0] != '\\' && name[0] != '/') || (name[1] != '\\' && name[1] != '/'))
    return std::nullopt;
  RemoteName out;
  const std::string rest = name.substr(2);
  const auto cut = rest.find_first_of("\\/");
  out.server = Upper(rest.substr(0, cut));
  if (out.server.empty()) return std::nullopt;
  const std::string path = cut == std::string::npos ? "" : rest.substr(cut);
  // The separator decides for a dotted address: a forward slash, or no path at all, makes it an
  // NFS name, while a backslash makes it a share on a server named by its address.
  out.nfs = IsDottedAddress(out.server) && (path.empty() || path[0] == '/');
  if (out.nfs) {
    // No path means the export "/". Trailing slashes go, as AddTarget also strips them, so
    // "/data/" finds the export "/data"; the root itself stays.
    out.name = path.empty() ? "/" : path;
    while (out.name.size() > 1 && out.name.back() == '/') out.name.pop_back();
  } else {
    std::string share = path.empty() ? "" : path.substr(1);
    const auto next = share.find_first_of("\\/");
    if (next != std::string::npos) {
      out.below = share.substr(next + 1);
      share.resize(next);
    }
    out.name = Upper(share);
  }
  // Only "/u:" with text after it is used; other options, such as "/l:s", are skipped. The last
  // one given wins.
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i].size() > 3 && SameText(words[i].substr(0, 3), "/u:")) out.user = words[i].substr(3);
  return out;
}

// `given` tells missing NFS credentials from wrong ones, which have different error numbers. For a
// share the empty password itself means missing.
struct Credentials {
  bool given = false;
  std::string user, password;
};

class Redirector {
 public:
  // The order matters: targets and settings come first, then the saved drives, and the handlers
  // last, so that the first interrupt served already finds the complete list.
  explicit Redirector(const NetConfig& config) {
    for (const std::string& line : config.Values("redirector", "share")) AddTarget(line, false);
    for (const std::string& line : config.Values("redirector", "nfs")) AddTarget(line, true);
    computer_ = Upper(config.Value("redirector", "computer").value_or("WORKSTATION"));
    user_ = Upper(config.Value("redirector", "user").value_or(""));
    if (const auto root = config.Value("redirector", "root"); root && !root->empty())
      statePath_ = *root + "/redirections";
    passOn_ = SameText(config.Value("corvanet", "client").value_or(""), "requester");
    LoadState();
    dos_ = InstallInterruptHandler(0x21, [this](Registers& r) { return ServeDos(r); });
    // Answers the network installation check alone; other multiplex calls pass through with their
    // registers untouched.
    multiplex_ = InstallInterruptHandler(0x2F, [](Registers& r) {
      if (r.ax != 0xB800) return false;
      SetLow(r.ax, 1);
      r.bx = 8;
      return true;
    });
    // The callback asks Find each time, so the drive layer sees redirections come and go without
    // being told.
    drives_ = AddNetworkDrives({[this](int drive) { return Find(drive) != nullptr; }, 26});
  }

  // Takes the handlers out before the members go, since they hold `this`. The state file is left
  // as it is, which lets the next instance restore the drives detached here.
  ~Redirector() {
    RemoveInterruptHandler(dos_);
    RemoveInterruptHandler(multiplex_);
    RemoveNetworkDrives(drives_);
    for (const Redirection& d : redirections_) dosfs::DetachNetworkDrive(d.drive);
  }

  // The installed handlers capture the address of this object, so a copy could not take its place.
  Redirector(const Redirector&) = delete;
  Redirector& operator=(const Redirector&) = delete;

  // 0, an error number, or -1 when the name is not this redirector's to serve.
  int Redirect(int drive, std::string_view remoteText, const Credentials& credentials, std::uint16_t user) {
    if (injectedCount_ > 0) {
      --injectedCount_;
      return injectedCode_;
    }
    const auto remote = ParseRemote(remoteText);
    if (!remote) return passOn_ ? -1 : kErrBadNetPath;
    if (drive < 1 || drive > 26) return kErrInvalidDrive;
    // Looks at the server alone, to tell an unknown server from a known one without that share or
    // export.
    const bool known = std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) {
      return t.nfs == remote->nfs && t.server == remote->server;
    });
    if (!known) {
      // Only share names can belong to the requester; an unknown NFS address is answered here even
      // when one is loaded.
      if (passOn_ && !remote->nfs) return -1;
      return remote->nfs ? kErrNfsNoExports : kErrBadNetPath;
    }
    if (IsLocalDrive(drive) || IsNetworkDrive(drive)) return kErrAlreadyAssigned;
    // The loop runs to the end, so of two configuration lines with the same name the last one
    // counts.
    const Target* target = nullptr;
    for (const Target& t : targets_)
      if (t.nfs == remote->nfs && t.server == remote->server && t.name == remote->name) target = &t;
    if (target == nullptr) return remote->nfs ? kErrNfsNotExported : kErrBadNetName;
    if (const int refused = CheckCredentials(*target, credentials); refused != 0) return refused;
    std::error_code error;
    fs::path host = target->host;
    if (!remote->below.empty()) {
      std::string below = remote->below;
      std::replace(below.begin(), below.end(), '\\', '/');
      if (below.find("..") != std::string::npos) return kErrPathNotFound;
      host /= below;
    }
    if (!fs::is_directory(host, error)) return kErrPathNotFound;
    if (!dosfs::AttachNetworkDrive(drive, host.string())) return kErrAlreadyAssigned;
    // Rebuilds the name from its parsed parts instead of keeping the caller's text, which drops
    // the options and gives shares upper case and backslashes. "//srv/pub/docs /l:s" is shown as
    // "\\SRV\PUB\DOCS"; an export keeps its path as written.
    std::string shown = "\\\\";
    shown += remote->server;
    if (remote->nfs) {
      shown += remote->name;
    } else {
      if (!remote->name.empty()) shown.append("\\").append(remote->name);
      if (!remote->below.empty()) shown.append("\\").append(Upper(remote->below));
    }
    redirections_.push_back({drive, shown, user, host.string()});
    SaveState();
    return 0;
  }

  // Accepts the name with or without leading slashes and compares the server only, for shares and
  // exports alike.
  bool Serves(std::string_view server) const {
    while (!server.empty() && (server.front() == '\\' || server.front() == '/')) server.remove_prefix(1);
    return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return SameText(t.server, server); });
  }

  void Inject(int code, int count) {
    injectedCode_ = code;
    injectedCount_ = count;
  }

 private:
  // Adds one configuration line to the targets, or drops it silently when it does not read. Blanks
  // separate the fields, so the name and the host directory cannot contain any.
  void AddTarget(const std::string& line, bool nfs) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2 || words[1].empty() || words[1][0] != '/') return;
    Target t;
    t.nfs = nfs;
    t.host = words[1];
    if (nfs) {
      // The first colon ends the address: "A.B.C.D:/data" splits into the server and the export
      // "/data", which must start with '/'.
      const auto colon = words[0].find(':');
      if (colon == std::string::npos || !IsDottedAddress(words[0].substr(0, colon))) return;
      t.server = words[0].substr(0, colon);
      t.name = words[0].substr(colon + 1);
      while (t.name.size() > 1 && t.name.back() == '/') t.name.pop_back();
      if (t.name.empty() || t.name[0] != '/') return;
    } else {
      const auto remote = ParseRemote(words[0]);
      // A share line must name the server or the share itself; a directory below it, or a name
      // that parses as NFS, is refused.
      if (!remote || remote->nfs || !remote->below.empty()) return;
      t.server = remote->server;
      t.name = remote->name;
    }
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (words[i].starts_with("user=")) t.user = words[i].substr(5);
      if (words[i].starts_with("password=")) t.password = words[i].substr(9);
    }
    targets_.push_back(t);
  }

  // Returns 0 or the error for the target's kind. For an export, credentials that were given must
  // match in user and password; for a share only the password counts.
  static int CheckCredentials(const Target& t, const Credentials& c) {
    if (t.nfs) {
      if (t.user.empty() && t.password.empty()) return 0;
      if (!c.given) return kErrNfsAccessDenied;
      return SameText(c.user, t.user) && SameText(c.password, t.password) ? 0 : kErrNfsBadPassword;
    }
    if (t.password.empty()) return 0;
    if (c.password.empty()) return kErrAccessDenied;
    return SameText(c.password, t.password) ? 0 : kErrBadPassword;
  }

  Redirection* Find(int drive) {
    for (Redirection& d : redirections_)
      if (d.drive == drive) return &d;
    return nullptr;
  }

  // 1 for "A:" to 26 for "Z:" in either case, and 0 for anything else, including a colon with text
  // after it.
  static int DriveOfLocal(std::string_view local) {
    if (local.size() != 2 || local[1] != ':' || !std::isalpha(static_cast<unsigned char>(local[0]))) return 0;
    return std::toupper(static_cast<unsigned char>(local[0])) - 'A' + 1;
  }

  // Both helpers return true, marking the call as served. A return of false comes with carry and
  // AX untouched, so the next handler sees the call as the program made it, apart from the index
  // that 5F02h adjusts.
  bool ServeDos(Registers& r) {
    const auto fail = [&](int code) {
      r.ax = static_cast<std::uint16_t>(code);
      r.flags |= kCarryFlag;
      return true;
    };
    const auto done = [&] {
      r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
      return true;
    };
    // This function is chosen by AH alone, whereas the 5Fxxh calls need the whole of AX to match.
    if (High(r.ax) == 0x60) return ServeTrueName(r, fail, done);
    switch (r.ax) {
      case 0x5F02: {
        if (r.bx >= redirections_.size()) {
          if (!passOn_) return fail(kErrNoMoreEntries);
          // The next handler counts its own entries from 0, so ours are taken off the index: with
          // 2 redirections here, BX 3 goes on as 1.
          r.bx = static_cast<std::uint16_t>(r.bx - redirections_.size());
          return false;
        }
        const Redirection& d = redirections_[r.bx];
        const auto local = ResolveFar(DsSi(r), 16);
        const auto remote = ResolveFar(EsDi(r), 128);
        if (local.empty() || remote.empty()) return fail(kErrInvalidFunction);
        std::fill(local.begin(), local.end(), 0);
        std::fill(remote.begin(), remote.end(), 0);
        local[0] = static_cast<std::uint8_t>('A' + d.drive - 1);
        local[1] = ':';
        // Copies at most 127 characters, so the zero written by the fill still ends a name that is
        // too long.
        std::copy_n(d.remote.begin(), std::min(d.remote.size(), remote.size() - 1), remote.begin());
        r.bx = kDiskDevice;
        r.cx = d.user;
        return done();
      }
      case 0x5F03: {
        std::string_view local, remote;
        if (Low(r.bx) != kDiskDevice) return passOn_ ? false : fail(kErrInvalidFunction);
        if (!ReadFarText(DsSi(r), 15, local) || !ReadFarText(EsDi(r), 127, remote)) return fail(kErrInvalidFunction);
        const int drive = DriveOfLocal(local);
        if (drive == 0) return fail(kErrInvalidDrive);
        // The credentials start right after the zero of the remote name: with DI at 100h and the 9
        // characters of "\\SRV\PUB" that is 10Ah.
        const FarPointer after{r.es, static_cast<std::uint16_t>(r.di + remote.size() + 1)};
        const auto parsed = ParseRemote(remote);
        Credentials credentials;
        if (parsed && parsed->nfs) {
          // The first byte of the block is its length, so it is read alone before the whole block
          // can be resolved. A block that does not decode leaves the credentials not given, which
          // matters only to an export that asks for them.
          const auto length = ResolveFar(after, 1);
          const auto block = length.empty() ? length : ResolveFar(after, length[0]);
          if (const auto decoded = DecodeNfsCredentials(block)) {
            credentials = {true, decoded->user, decoded->password};
          }
        } else {
          std::string_view password;
          if (ReadFarText(after, 127, password)) credentials = {!password.empty(), "", std::string(password)};
        }
        const int answer = Redirect(drive, remote, credentials, r.cx);
        // A negative answer means the name is not ours; the registers have not been changed, so
        // the requester can serve the same call.
        if (answer < 0) return false;
        return answer == 0 ? done() : fail(answer);
      }
      case 0x5F04: {
        std::string_view local;
        if (!ReadFarText(DsSi(r), 15, local)) return fail(kErrInvalidDrive);
        const int drive = DriveOfLocal(local);
        // Without a requester an unknown drive is an error; with one it may be a drive of the
        // requester, so the call goes on.
        if (drive == 0 || Find(drive) == nullptr) return passOn_ ? false : fail(kErrInvalidDrive);
        dosfs::DetachNetworkDrive(drive);
        std::erase_if(redirections_, [drive](const Redirection& d) { return d.drive == drive; });
        SaveState();
        return done();
      }
      case 0x5F44: {
        if (r.bx != 10) return fail(kErrInvalidLevel);
        // The 2 counts the closing zeros of both texts. With the computer name WORKSTATION (11
        // characters) and no user, 32 + 11 + 0 + 2 = 45 bytes are needed and the user text starts
        // at 44.
        const std::size_t need = kWorkstationTexts + computer_.size() + user_.size() + 2;
        const auto out = ResolveFar(EsDi(r), std::min<std::size_t>(r.cx, 0xFFFF));
        if (out.size() < need) return fail(kErrInvalidFunction);
        // Clears the buffer first, which also supplies the zeros that end the two texts.
        std::fill(out.begin(), out.end(), 0);
        const std::size_t userAt = kWorkstationTexts + computer_.size() + 1;
        PutFarPointer(out.data(), {r.es, static_cast<std::uint16_t>(r.di + kWorkstationTexts)});
        PutFarPointer(out.data() + 4, {r.es, static_cast<std::uint16_t>(r.di + userAt)});
        std::copy(computer_.begin(), computer_.end(), out.begin() + kWorkstationTexts);
        std::copy(user_.begin(), user_.end(), out.begin() + static_cast<std::ptrdiff_t>(userAt));
        r.ax = 0;
        return done();
      }
      default:
        return false;
    }
  }

  template <typename Fail, typename Done>
  bool ServeTrueName(Registers& r, Fail fail, Done done) {
    std::string_view path;
    const auto out = ResolveFar(EsDi(r), 128);
    if (!ReadFarText(DsSi(r), 127, path) || out.empty()) return false;
    std::string name;
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
      name = Upper(path);
      std::replace(name.begin(), name.end(), '/', '\\');
    } else {
      // A path without a drive letter belongs to the current drive.
      const int drive = path.size() >= 2 && path[1] == ':' ? DriveOfLocal(path.substr(0, 2)) : DosCurrentDrive();
      const Redirection* d = Find(drive);
      if (d == nullptr) return false;
      const auto local = dosfs::TrueName(path);
      if (!local) return fail(kErrPathNotFound);
      name = d->remote;
      // Three characters are just the drive and its root, as in "F:\", and add nothing to the
      // remote name.
      if (local->size() > 3) name.append("\\").append(Upper(local->substr(3)));
    }
    // Equal length is refused too, because the closing zero needs a byte.
    if (name.size() >= out.size()) return fail(kErrPathNotFound);
    std::fill(out.begin(), out.end(), 0);
    std::copy(name.begin(), name.end(), out.begin());
    return done();
  }

  // Attaches the drives of the state file again. A line is skipped when it has not exactly four
  // fields, its drive or user value does not read, the drive is already in the list, or the attach
  // is refused. The file itself is not rewritten here, so skipped lines stay in it until the next
  // change.
  void LoadState() {
    if (statePath_.empty()) return;
    std::ifstream in(statePath_);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      if (fields.size() != 4) continue;
      const int drive = DriveOfLocal(fields[0]);
      unsigned user = 0;
      if (drive == 0 || Find(drive) != nullptr || std::sscanf(fields[2].c_str(), "%4x", &user) != 1) continue;
      if (!dosfs::AttachNetworkDrive(drive, fields[3])) continue;
      redirections_.push_back({drive, fields[1], static_cast<std::uint16_t>(user), fields[3]});
    }
  }

  void SaveState() {
    if (statePath_.empty()) return;
    // Written beside the real file, so that the rename stays within one file system and replaces
    // the old list in one step. The process number keeps two processes from writing the same
    // temporary file.
    const std::string temporary = statePath_ + "." + std::to_string(::getpid());
    {
      std::ofstream out(temporary, std::ios::trunc);
      for (const Redirection& d : redirections_) {
        char user[8];
        std::snprintf(user, sizeof user, "%04X", d.user);
        out << static_cast<char>('A' + d.drive - 1) << ":\t" << d.remote << '\t' << user << '\t' << d.host << '\n';
      }
      if (!out) return;
    }
    std::error_code error;
    fs::rename(temporary, statePath_, error);
    if (error) fs::remove(temporary, error);
  }

  std::vector<Target> targets_;
  std::vector<Redirection> redirections_;
  std::string computer_, user_, statePath_;
  bool passOn_ = false;
  int dos_ = 0, multiplex_ = 0, drives_ = 0;
  int injectedCode_ = 0, injectedCount_ = 0;
};

// Not freed at exit, so the Redirector's destructor runs only through RemoveDosRedirector, not
// among the static destructors of code it calls.
std::unique_ptr<Redirector>& RedirectorSlot() {
  static auto* redirector = new std::unique_ptr<Redirector>;
  return *redirector;
}

}  // namespace

void InstallDosRedirector(const NetConfig& config) {
  // The old instance must go first. Assignment alone would build the new one, which attaches the
  // saved drives, while the old one still held its drives and handlers.
  RemoveDosRedirector();
  const bool configured = std::any_of(config.Entries().begin(), config.Entries().end(),
                                      [](const NetConfig::Entry& e) { return e.section == "redirector"; });
  if (configured) RedirectorSlot() = std::make_unique<Redirector>(config);
}

void RemoveDosRedirector() { RedirectorSlot().reset(); }

bool IsDosRedirectorInstalled() { return RedirectorSlot() != nullptr; }

void InjectRedirectorError(int code, int count) {
  if (RedirectorSlot()) RedirectorSlot()->Inject(code, count);
}

// Builds the block that 5F03h takes for an export. The length must fit in one byte, so user and
// password may have 249 characters together (4 + 249 + 2 = 255); beyond that the result is empty.
std::vector<std::uint8_t> EncodeNfsCredentials(const NfsCredentials& credentials, std::uint16_t time) {
  std::vector<std::uint8_t> block = {0, kNfsBlockFormat, static_cast<std::uint8_t>(time),
                                     static_cast<std::uint8_t>(time >> 8)};
  block.insert(block.end(), credentials.user.begin(), credentials.user.end());
  block.push_back(0);
  block.insert(block.end(), credentials.password.begin(), credentials.password.end());
  block.push_back(0);
  if (block.size() > 0xFF) return {};
  block[0] = static_cast<std::uint8_t>(block.size());
  std::uint8_t running = kNfsScrambleSeed;
  // Each stored byte is the plain byte XORed with the stored byte before it, the seed standing
  // before the first. "AB" gives 3Ch ^ 41h = 7Dh, then 7Dh ^ 42h = 3Fh.
  for (std::size_t i = kNfsScrambleStart; i < block.size(); ++i) block[i] = running ^= block[i];
  return block;
}

// Undoes the chain by XORing each byte with the stored one before it, so `previous` takes the
// block's byte and not the plain one: 3Fh ^ 7Dh gives 42h again.
std::optional<NfsCredentials> DecodeNfsCredentials(std::span<const std::uint8_t> block) {
  if (block.size() <= kNfsScrambleStart || block[0] != block.size() || block[1] != kNfsBlockFormat)
    return std::nullopt;
  std::string plain;
  std::uint8_t previous = kNfsScrambleSeed;
  for (std::size_t i = kNfsScrambleStart; i < block.size(); ++i) {
    plain.push_back(static_cast<char>(block[i] ^ previous));
    previous = block[i];
  }
  const auto end = plain.find('\0');
  // Exactly two zeros are accepted, one between the texts and one as the last byte. An empty user
  // or password therefore still reads, while a third zero or text after the second is refused.
  if (end == std::string::npos || plain.back() != '\0' || plain.find('\0', end + 1) != plain.size() - 1)
    return std::nullopt;
  return NfsCredentials{plain.substr(0, end), plain.substr(end + 1, plain.size() - end - 2)};
}

bool IsRedirectorServer(std::string_view server) {
  EnsureResidentPrograms();
  return RedirectorSlot() && RedirectorSlot()->Serves(server);
}

// Shares Redirect with 5F03h, so the checks and error numbers agree. The name is parsed here as
// well, only to get the user out of "/u:", and the CX value is stored as 0.
int WNetAddConnection(std::string_view remote, std::string_view password, std::string_view local) {
  EnsureResidentPrograms();
  Redirector* redirector = RedirectorSlot().get();
  if (redirector == nullptr) return kErrBadNetPath;
  const auto parsed = ParseRemote(remote);
  if (!parsed) return kErrBadNetPath;
  Credentials credentials{!password.empty() || !parsed->user.empty(), parsed->user, std::string(password)};
  const int drive = local.size() == 2 && local[1] == ':' ? std::toupper(static_cast<unsigned char>(local[0])) - 'A' + 1 : 0;
  if (drive < 1 || drive > 26) return kErrInvalidDrive;
  const int answer = redirector->Redirect(drive, remote, credentials, 0);
  // There is no next handler to pass this call to, so a name that is not ours becomes an unknown
  // server.
  return answer < 0 ? kErrBadNetPath : answer;
}

}  // namespace ql::net
