/*
 * Makes a network location reachable through a local drive letter, and gives the drive up again on
 * release. ConnectLocation sends a path to the agent or to one of two mappers, for DOS
 * redirections and for Corvanet; each mapper parses the path, reuses a fitting drive or makes one,
 * and rewrites the path. The connect text carries the state from call to call: %D lists the drives
 * in use with their counts, %U and %P hold the user and the scrambled password. A mapper takes %D
 * out first and writes it back at the end, and a failure after that puts the whole text back as it
 * was.
 */
#include "storage/location_connect.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/flavour.h"
#include "platform/clock/clock.h"
#include "platform/net/dos_redirector.h"
#include "storage/agent_client.h"
#include "storage/connect_text.h"
#include "storage/credential_dialog.h"
#include "storage/credential_scrambler.h"
#include "storage/dos_network_calls.h"
#include "storage/network_client.h"
#include "storage/storage_services.h"
#include "storage/text_case.h"

namespace ql::storage {
namespace {

namespace fail = connect_failure;

// Counts the dialogs, not the attempts: the first attempt uses the stored credentials, so a fifth
// refusal ends the loop.
constexpr int kMostAsks = 4;
// Three dialogs at most, hence up to four logins including the one with the stored credentials.
constexpr int kCorvanetLoginTries = 3;
constexpr int kLastDrive = 31;
constexpr std::size_t kServerNameLimit = 48;

int MessageOf(int code) {
  switch (code) {
    case fail::kNotResolved: return oam_message::kPathNotResolved;
    case fail::kCredentials: return oam_message::kCredentialsRefused;
    case fail::kAttachFailed: return 723;
    case fail::kNotFound: return 750;
    default:
      // The six NFS failures map in order to texts 760 to 765, so kFirstNfs + 2 shows 762.
      if (code >= fail::kFirstNfs && code <= fail::kFirstNfs + 5) return 760 + code - fail::kFirstNfs;
      return oam_message::kConnectFailed;
  }
}

// Every connect failure answers 2; its text tells the cause.
int Failure(const OamContext& context, int code) {
  const bool silent = context.code == 7 || context.code == 8;
  OamFailText(Services().GetString(MessageOf(code)), silent);
  return fail::kGeneral;
}

bool IsDottedAddress(std::string_view text, std::array<std::uint8_t, 4>& address) {
  int part = 0, value = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0 || part == 3) return false;
      address[static_cast<std::size_t>(part++)] = static_cast<std::uint8_t>(value);
      value = digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
      value = value * 10 + (c - '0');
      ++digits;
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  if (part != 3 || digits == 0) return false;
  address[3] = static_cast<std::uint8_t>(value);
  return true;
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

// A redirection that already serves the location: its drive and the rest of the path on it.
struct Found {
  char drive;
  std::string rest;
};

std::optional<Found> FindRedirection(const LocationPath& location, const std::string& nfsPath) {
  for (int index = 0; index <= 25; ++index) {
    const auto entry = GetRedirectionEntry(index);
    if (!entry || entry->local.size() < 2) break;
    // Remote names made by MapNetworkDrive for NFS carry options after a blank, which must not
    // take part in the comparison.
    const std::string remote = FirstWord(entry->remote);
    const char drive = UpperByte(entry->local[0]);
    if (location.nfs) {
      // An export at or above the target's path: its remote name is the address and that path.
      if (!StartsWithNoCase(remote, location.server)) continue;
      // For path "/exp/docs/a" the mount "/exp" serves it with "/docs/a" left over, but "/ex" does
      // not, as the next character is no slash. This also rejects a longer address that merely
      // begins with this one: its remaining digits cannot match a path that starts with a slash.
      const std::string mount = remote.substr(location.server.size());
      if (!nfsPath.starts_with(mount) || (nfsPath.size() > mount.size() && nfsPath[mount.size()] != '/' && mount != "/"))
        continue;
      return Found{drive, nfsPath.substr(mount == "/" ? 0 : mount.size())};
    }
    // A mount matches by its name up to the "@", whatever follows; other locations must match the
    // whole remote name.
    if (location.mount ? StartsWithNoCase(remote, location.server + "@") : EqualNoCase(remote, location.server))
      return Found{drive, location.rest};
  }
  return std::nullopt;
}

// An empty rest means the root, "F:\". A rest without a leading backslash is appended as it is and
// stays relative to the drive's current directory, such as "F:DOCS".
std::string OnDrive(char drive, std::string rest, bool nfs) {
  if (nfs) std::replace(rest.begin(), rest.end(), '/', '\\');
  std::string path{drive, ':'};
  path.append(rest.empty() ? "\\" : rest);
  return path;
}

// Three kinds of answer: 0 asks the caller to try the directory above, a positive code is final,
// and -1 leaves the decision to the general error handling.
int NfsFailure(int error, bool canMoveUp) {
  switch (error) {
    case 34: return canMoveUp ? 0 : fail::kFirstNfs;
    case 41: return canMoveUp ? 0 : fail::kFirstNfs + 5;
    case 35: return fail::kFirstNfs + 1;
    case 36: case 51: return fail::kFirstNfs + 2;
    case 38: return fail::kFirstNfs + 3;
    case 39: return fail::kFirstNfs + 4;
    case 50: return fail::kNotFound;
    default: return -1;
  }
}

}  // namespace

// Answers 1 with the parts filled in, or 0 with out left at its defaults when the path names no
// network location.
int ParseLocationPath(std::string_view path, LocationPath& out) {
  out = LocationPath();
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return 0;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    const std::string_view body = path.substr(2);
    const auto end = body.find_first_of("\\/:");
    const std::string_view name = body.substr(0, end);
    if (name.empty()) return 0;
    if (IsDottedAddress(name, out.address) && (end == std::string_view::npos || body[end] != ':')) {
      out.nfs = true;
      out.server = std::string("\\\\").append(name);
      out.rest = end == std::string_view::npos ? "" : std::string(body.substr(end));
      return 1;
    }
    if (end != std::string_view::npos && body[end] == ':') {
      out.server = std::string("\\\\").append(name);
      out.rest = std::string(body.substr(end + 1));
    } else {
      // The share belongs to the server part: "\\SRV\VOL\DOC\A.TXT" gives server "\\SRV\VOL" and
      // rest "\DOC\A.TXT".
      const std::string_view afterServer = end == std::string_view::npos ? "" : body.substr(end + 1);
      const auto shareEnd = afterServer.find_first_of("\\/");
      out.server = std::string("\\\\").append(name);
      if (!afterServer.empty()) out.server.append("\\").append(afterServer.substr(0, shareEnd));
      out.rest = shareEnd == std::string_view::npos ? "" : std::string(afterServer.substr(shareEnd));
    }
  } else if (!path.empty() && path[0] == ':') {
    // The last colon ends the mount name and earlier ones become blanks: ":mail:box:docs" gives
    // server "mail box" and rest "docs". A single leading colon is no location.
    const auto last = path.rfind(':');
    if (last == 0) return 0;
    out.mount = true;
    out.server = std::string(path.substr(1, last - 1));
    std::replace(out.server.begin(), out.server.end(), ':', ' ');
    out.rest = std::string(path.substr(last + 1));
  } else if (const auto colon = path.find(':'); colon != std::string_view::npos && colon >= 2 &&
                                                path.substr(0, colon).find_first_of("\\/") == std::string_view::npos) {
    // At least two characters stand before the colon here, so a drive letter cannot be taken for a
    // server.
    out.server = std::string("\\\\").append(path.substr(0, colon));
    out.rest = std::string(path.substr(colon + 1));
  } else {
    return 0;
  }
  std::replace(out.server.begin(), out.server.end(), '/', '\\');
  std::replace(out.rest.begin(), out.rest.end(), '/', '\\');
  return 1;
}

int AddRedirection(char drive, const std::string& remote, bool nfs, const std::string& user,
                   const std::string& password) {
  // In this call the user travels in the remote name, as its "/u:" option; only the password is
  // passed separately.
  if (nfs && !core::IsDosBuild()) return net::WNetAddConnection(remote, password, std::string{drive, ':'});
  std::vector<std::uint8_t> credentials;
  if (nfs) {
    credentials = net::EncodeNfsCredentials({user, password}, static_cast<std::uint16_t>(clock::WallSeconds()));
  } else {
    credentials.assign(password.begin(), password.end());
    // The password goes over with a terminating zero, so an empty one is still a single byte.
    credentials.push_back(0);
  }
  const int answer = AddDosRedirection(drive, remote, credentials);
  // The buffer with the password is overwritten before it is released, whatever the answer was.
  std::fill(credentials.begin(), credentials.end(), 0);
  return answer;
}

int MapNetworkDrive(std::string& path, std::string& connectText, bool release, bool& asked) {
  LocationPath location;
  if (ParseLocationPath(path, location) == 0) return 0;
  const std::string saved = connectText;
  // An NFS target: the mount path and, split off it, what lies below the mount.
  std::string mountPath, below;
  if (location.nfs) {
    mountPath = location.rest;
    std::replace(mountPath.begin(), mountPath.end(), '\\', '/');
    // "/exp/docs/a.txt" splits into mount "/exp/docs" and "/a.txt" below it. Joined they must give
    // the full path again, also after the retry loop has moved the split upwards.
    const auto cut = mountPath.rfind('/');
    below = cut == std::string::npos ? std::string("/").append(mountPath) : mountPath.substr(cut);
    mountPath.resize(cut == std::string::npos ? 0 : cut);
  }
  const std::string nfsPath = mountPath + below;
  DriveUses uses = ParseDriveUses(TakeConnectToken(connectText, "%D").value_or(""));
  const auto found = FindRedirection(location, nfsPath);

  if (release) {
    // The redirection is cancelled only when DropDriveUse says so. A release that finds no
    // redirection still writes the uses back and answers 0.
    if (found && DropDriveUse(uses, found->drive)) CancelDosRedirection(found->drive);
    WriteConnectCredentials(connectText, uses, nullptr, nullptr);
    return 0;
  }
  // Undoes the removal of %D as well, so a failed connect does not lose the drives counted
  // earlier. Codes below kMappingFailed are reported as the general failure.
  const auto restore = [&](int code) {
    connectText = saved;
    return code < fail::kMappingFailed ? fail::kGeneral : code;
  };
  if (found) {
    // A drive this connect text made is counted again; one made elsewhere is used as it is
    // and left to its owner on release.
    if (std::any_of(uses.begin(), uses.end(), [&](const auto& u) { return u.first == found->drive; }))
      AddDriveUse(uses, found->drive);
    WriteConnectCredentials(connectText, uses, nullptr, nullptr);
    path = OnDrive(found->drive, found->rest, location.nfs);
    return 0;
  }
  char drive = 0;
  // Tries A to Y, where 3 gives 'C', and keeps the first letter not in use.
  for (int d = 1; d <= 25 && drive == 0; ++d)
    if (!DriveExists(d)) drive = static_cast<char>('A' + d - 1);
  if (drive == 0) return restore(fail::kNoFreeDrive);

  std::string user = FindConnectToken(saved, "%U").value_or("");
  std::string password = UnscrambleCredential(FindConnectToken(saved, "%P").value_or(""));
  bool entered = false, userInName = location.nfs && !user.empty();
  // The loop ends on success or a final error, and goes round again after a dialog or a move to a
  // higher directory. Dialogs are counted and each move shortens the mount path, so it cannot run
  // forever.
  for (int asks = 0;;) {
    std::string remote = location.server;
    if (location.nfs) remote += mountPath + " /l:s" + (userInName ? " /u:" + user : "");
    const int error = AddRedirection(drive, remote, location.nfs, user, password);
    if (error == 0) break;
    const bool credentials = error == 5 || error == 86 || (location.nfs && (error == 6 || error == 7));
    if (credentials) {
      if (asks == kMostAsks) return restore(fail::kCredentials);
      ++asks;
      asked = true;
      const int mode = location.nfs ? kAskBoth : kAskPassword;
      if (AskNetworkCredentials(user, password, location.server, mode) != 0) return restore(fail::kCredentials);
      entered = true;
      userInName = location.nfs;
      continue;
    }
    if (location.nfs) {
      const auto cut = mountPath.rfind('/');
      // A mount of "/exp" may still move up, to an empty mount path; from there no move is left
      // and the failure becomes final.
      const int code = NfsFailure(error, cut != std::string::npos && !mountPath.empty());
      if (code == 0) {
        // Not an export itself: the directory above may be one.
        below = mountPath.substr(cut) + below;
        mountPath.resize(cut);
        continue;
      }
      if (code > 0) return restore(code);
    }
    if (error == 53 || error == 67) return restore(fail::kNotFound);
    return restore(fail::kMappingFailed);
  }
  // The use is counted only now that the redirection stands.
  AddDriveUse(uses, drive);
  // Null is passed for credentials that were not entered, so only those the server has just
  // accepted are handed over for storing. The user is included for NFS alone, as other locations
  // ask just for a password.
  WriteConnectCredentials(connectText, uses, entered && location.nfs ? &user : nullptr, entered ? &password : nullptr);
  path = OnDrive(drive, location.nfs ? below : location.rest, location.nfs);
  std::fill(password.begin(), password.end(), '\0');
  return 0;
}

// "\\SRV\VOL\DOC\A" becomes "SRV/VOL:\DOC\A", the form SplitCvServerPath reads. A path without two
// leading separators, or with nothing after the server, comes back unchanged.
std::string NormaliseCvPath(std::string_view path) {
  if (path.size() < 3 || (path[0] != '\\' && path[0] != '/') || (path[1] != '\\' && path[1] != '/'))
    return std::string(path);
  const std::string_view body = path.substr(2);
  const auto serverEnd = body.find_first_of("\\/");
  if (serverEnd == std::string_view::npos) return std::string(path);
  const std::string_view rest = body.substr(serverEnd + 1);
  const auto volumeEnd = rest.find_first_of("\\/");
  const std::string volume(rest.substr(0, volumeEnd));
  const std::string below = volumeEnd == std::string_view::npos ? "" : std::string(rest.substr(volumeEnd + 1));
  return std::string(body.substr(0, serverEnd)) + "/" + volume + ":\\" + below;
}

namespace {

// A path of the form SERVER/VOLUME:PATH or VOLUME:PATH on a Corvanet server.
struct CvServerPath {
  std::string server, volume, below;
};

// 0, or 2 when the client cannot be used; `out` stays empty for a path that is no server path
// (no colon, or a drive letter).
int SplitCvServerPath(const CvCalls& cv, const std::string& path, std::optional<CvServerPath>& out) {
  out.reset();
  const auto colon = path.find(':');
  if (colon == std::string::npos || colon < 2) return 0;
  CvServerPath parts;
  const std::string before = path.substr(0, colon);
  const auto slash = before.find_first_of("\\/");
  if (slash != std::string::npos) {
    parts.server = before.substr(0, slash);
    parts.volume = before.substr(slash + 1);
  } else {
    parts.volume = before;
    // A volume without a server is looked for on the server of the primary connection.
    if (cv.CVGetFileServerName(cv.CVGetPrimaryConnectionID(), parts.server) != 0) return 2;
  }
  if (parts.server.empty() || parts.server.size() > kServerNameLimit || parts.volume.empty()) return 2;
  parts.below = path.substr(colon + 1);
  out = parts;
  return 0;
}

std::string ServerOfRoot(const std::string& rootPath) { return rootPath.substr(0, rootPath.find('\\')); }

}  // namespace

int MapCorvanetDrive(std::string& path, std::string& connectText, bool release, bool& asked) {
  NetworkClient client;
  if (!client.Usable()) return fail::kGeneral;
  const CvCalls& cv = client.Cv();
  const std::string saved = connectText;
  // The parts come from an upper-case copy, so a mapped path comes back in upper case, while a
  // path that is no server path keeps its spelling.
  std::string upper = path;
  UpperInPlace(upper);
  std::optional<CvServerPath> parts;
  if (SplitCvServerPath(cv, NormaliseCvPath(upper), parts) != 0) return fail::kGeneral;
  if (!parts) return 0;
  DriveUses uses = ParseDriveUses(TakeConnectToken(connectText, "%D").value_or(""));
  const std::string root = parts->server + "\\" + parts->volume + ":";

  // The drives of this server, the one already on its volume, the first free one.
  int sameServer = 0, onVolume = 0, freeDrive = 0, volumeConnection = 0;
  // One pass gathers what both connect and release need. Drives of other servers are skipped, and
  // sameServer includes the drive already on the volume.
  for (int d = 1; d <= kLastDrive; ++d) {
    corvanet::CVDriveStatus status;
    if (cv.CVGetDriveStatus(d, corvanet::kCvFormServer, &status) != 0) continue;
    if ((status.flags & corvanet::kCvDriveCorvanet) != 0) {
      if (!EqualNoCase(ServerOfRoot(status.rootPath), parts->server)) continue;
      ++sameServer;
      if (onVolume == 0 && EqualNoCase(status.rootPath, root)) {
        onVolume = d;
        volumeConnection = status.connection;
      }
    } else if (status.flags == corvanet::kCvDriveFree && freeDrive == 0) {
      freeDrive = d;
    }
  }
  // The letter's case in the %D list is information: lower case marks a drive mapped over an
  // attachment that existed before, upper case one for which this code attached to the server
  // itself.
  const auto letterOf = [](int d, bool lower) {
    const char c = static_cast<char>('A' + d - 1);
    return lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  };

  if (release) {
    if (onVolume != 0) {
      const bool lower = std::any_of(uses.begin(), uses.end(), [&](const auto& u) { return u.first == letterOf(onVolume, true); });
      if (DropDriveUse(uses, letterOf(onVolume, lower))) {
        // The attachment is given up only if it was made here and no other drive uses this server;
        // otherwise just the drive goes. Detaching too early would take the connection from the
        // remaining drives.
        if (lower || sameServer > 1) {
          cv.CVDeleteDriveBase(onVolume);
        } else {
          cv.CVDetachFromFileServer(volumeConnection);
        }
      }
    }
    WriteConnectCredentials(connectText, uses, nullptr, nullptr);
    return 0;
  }

  const auto restore = [&](int code) {
    connectText = saved;
    return code;
  };
  int drive = onVolume;
  char letter = 0;
  if (drive != 0) {
    // Looks the drive up without case but keeps the letter as recorded, so the note on who
    // attached survives the recount. Without a match the letter stays 0.
    for (const auto& [l, count] : uses)
      if (std::toupper(static_cast<unsigned char>(l)) == letterOf(drive, false)) letter = l;
  } else {
    if (freeDrive == 0) return restore(fail::kMappingFailed);
    int connection = 0;
    bool attachedBefore = sameServer > 0;
    // A drive on this server proves an attachment, so attaching and logging in are skipped and
    // only the connection handle is fetched.
    if (!attachedBefore) {
      const int attached = cv.CVAttachToFileServer(parts->server, corvanet::kCvAttachDefaultModule, &connection);
      if (attached != 0 && attached != corvanet::kCvAlreadyDone) return restore(fail::kAttachFailed);
      // A server can be attached without having a drive. Remembering this keeps the failure
      // branches below from detaching a connection that was there before.
      attachedBefore = attached == corvanet::kCvAlreadyDone;
      if (LoginToCorvanetServer(cv, parts->server, connection, connectText, asked) != 0) {
        if (!attachedBefore) cv.CVDetachFromFileServer(connection);
        return restore(fail::kCredentials);
      }
    } else {
      connection = cv.CVGetConnectionHandle(parts->server);
      if (corvanet::IsFailure(connection)) return restore(fail::kAttachFailed);
    }
    if (cv.CVSetDriveBase(parts->volume + ":", 0, connection, freeDrive) != 0) {
      // Undoes only an attachment made in this call.
      if (!attachedBefore) cv.CVDetachFromFileServer(connection);
      return restore(fail::kMappingFailed);
    }
    drive = freeDrive;
    letter = letterOf(drive, attachedBefore);
  }
  // A drive found mapped that this text did not make is used, not counted.
  if (letter != 0) AddDriveUse(uses, letter);
  WriteConnectCredentials(connectText, uses, nullptr, nullptr);
  path = std::string{letterOf(drive, false), ':'} + parts->below;
  return 0;
}

int LoginToCorvanetServer(const CvCalls& cv, std::string_view server, int connection, std::string& connectText,
                          bool& asked) {
  // A connection that already has a user is taken as it is, and the stored credentials are not
  // tried.
  if (!LoggedInUser(cv, connection).empty()) return 0;
  std::string user = FindConnectToken(connectText, "%U").value_or("");
  // Without a stored user the name logged in on the primary connection is tried.
  if (user.empty()) user = LoggedInUser(cv, cv.CVGetPrimaryConnectionID());
  std::string password = UnscrambleCredential(FindConnectToken(connectText, "%P").value_or(""));
  bool entered = false;
  for (int tries = 0;; ++tries) {
    if (cv.CVLoginToFileServer(password, corvanet::kCvTypeUser, user, connection) == 0) break;
    if (tries == kCorvanetLoginTries) return fail::kCredentials;
    asked = true;
    if (AskNetworkCredentials(user, password, server, kAskUserAndPassword) != 0) return fail::kCredentials;
    entered = true;
    // Entered names and passwords are raised to upper case before the next try; stored ones are
    // sent as they stand.
    UpperInPlace(user);
    UpperInPlace(password);
  }
  // Runs only after an accepted login. The drive list is empty here because MapCorvanetDrive
  // writes it once the drive is mapped.
  if (entered) WriteConnectCredentials(connectText, {}, &user, &password);
  return 0;
}

int ConnectLocation(std::string& path, OamContext& context, bool release, bool withAgent) {
  // The agent comes first: a path it routes is not passed to a drive mapper, even when the agent
  // fails.
  if (withAgent && AgentRoutes(path)) {
    const int answer = ConnectAgentServer(path, context, release);
    if (answer == 0) return 0;
    return Failure(context, answer);
  }
  int answer = 0;
  switch (context.switches.mappingMethod) {
    case kMapDosRedirection:
      answer = MapNetworkDrive(path, context.connectText, release, context.asked);
      break;
    case kMapCorvanet:
      answer = MapCorvanetDrive(path, context.connectText, release, context.asked);
      break;
    // With no mapping method the path stays as it is and counts as connected.
    default:
      return 0;
  }
  return answer == 0 ? 0 : Failure(context, answer);
}

}  // namespace ql::storage
