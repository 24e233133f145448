/*
 * Attaches to servers and proves passwords to them, by one of two roads. The requester is handed
 * the server name, or the object name and password, and does the work itself. For the DOS shell
 * the code edits the shell's connection tables and builds the login in steps: fetch a key, look up
 * the object id, hash the password with that id, encipher the key with the hash and send the
 * result as the response. Verifying and changing a password follow the same steps and differ in
 * the subfunction and tail that SendKeyed packs.
 */
#include "corvanet/login.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/core_channel.h"
#include "platform/net/login_cipher.h"

namespace ql::corvanet {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Casts away const so that a name can stand in a request fragment without a copy; the fragment
// then points into the caller's own text.
std::uint8_t* Writable(std::string_view text) {
  return reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
}

// Login requests of core function 23: [u16 length, high byte first][subfunction][8-byte
// response][object type][name length][name][tail].
int SendKeyed(int connection, std::uint8_t subfunction, std::string_view name, std::uint16_t type,
              const std::uint8_t* response, std::span<const std::uint8_t> tail) {
  if (name.size() > kCvMaxObjectName) return kCvBadParameter;
  // Counts what follows the two length bytes: 1 subfunction, 8 response, 2 type, 1 name length,
  // then name and tail. A login for a 5-letter name has no tail and gives 17, sent as 00h 11h.
  const std::size_t length = 1 + 8 + 2 + 1 + name.size() + tail.size();
  std::array<std::uint8_t, 14> head = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                                       subfunction};
  std::copy_n(response, 8, head.data() + 3);
  // The type goes low byte first, unlike the length, so a user's 0x0100 is sent as 00h 01h.
  head[11] = static_cast<std::uint8_t>(type);
  head[12] = static_cast<std::uint8_t>(type >> 8);
  head[13] = static_cast<std::uint8_t>(name.size());
  std::vector<std::uint8_t> tailCopy(tail.begin(), tail.end());
  const CVFragment request[] = {{head.data(), 14},
                                {Writable(name), static_cast<std::uint16_t>(name.size())},
                                {tailCopy.data(), static_cast<std::uint16_t>(tailCopy.size())}};
  return CVSendCoreRequest(connection, 23, std::span(request, tail.empty() ? 2 : 3), {});
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Raises the DOS shell's security settings to `level` for one more try, then puts them back.
int RetryWithSettings(int connection, std::uint16_t level, std::string_view name, std::uint16_t type,
                      const std::uint8_t* hash, std::uint8_t* key) {
  // The present settings come back in CX and DX. They are kept because the last call must write
  // these same values back, whether or not the retry succeeds.
  CVRegisters saved;
  saved.ax = 0xB301;
  CVCallShell(0, saved);
  const auto set = [](std::uint16_t first, std::uint16_t second) {
    CVRegisters r;
    r.ax = 0xB304;
    r.cx = first;
    r.dx = second;
    CVCallShell(0, r);
  };
  set(level, level);
  CVRegisters renegotiate;
  renegotiate.ax = 0xB306;
  renegotiate.dx = static_cast<std::uint16_t>(connection);
  CVCallShell(0, renegotiate);
  // The retry needs a fresh key, since a key is good for one login. It overwrites the caller's
  // `key`, because the caller hands that key to the shell after a success and it must belong to
  // the login that worked.
  int result = CVGetLoginKey(connection, key);
  if (result == 0) {
    std::uint8_t response[8];
    CVEncryptLoginKey(key, hash, response);
    result = CVSendKeyedLogin(connection, name, type, response);
  } else {
    result = kCvRefused;
  }
  set(saved.cx, saved.dx);
  return result;
}

}  // namespace

int CVAttachToFileServer(std::string_view serverName, int module, int* connection) {
  if (connection) *connection = 0;
  if (CVFindRequester() != 0) return kCvNoClient;
  if (serverName.empty() || serverName.size() > kCvMaxObjectName) return kCvBadParameter;
  const int existing = CVGetConnectionHandle(serverName);
  if (!IsFailure(existing)) {
    if (connection) *connection = existing;
    return kCvAlreadyDone;
  }

  if (!CVUsesRequester()) {
    // These spans are the shell's own tables, not copies, so what is written below is what the
    // shell works from when it attaches. Entry 0 belongs to connection 1.
    const auto table = CVShellTable(3, 8 * kCvConnectionEntrySize);
    const auto names = CVShellTable(4, 8 * kCvServerNameSize);
    if (table.empty() || names.empty()) return kCvNoClient;
    std::uint8_t address[kCvSegmentSize];
    const int defaultConnection = CVGetDefaultConnectionID();
    // The new server's address is read from the bindery of the default server, so this road needs
    // a default connection to begin with.
    int read = IsFailure(defaultConnection) ? defaultConnection
                                             : CVReadPropertyValue(defaultConnection, serverName, kCvTypeFileServer,
                                                                   "NET_ADDRESS", 1, address);
    if (read != 0) return read == kCvAddressUnknown ? kCvAddressUnknown : kCvNoAddress;
    int free = 0;
    for (int slot = 1; slot <= 8; ++slot) {
      std::uint8_t* entry = table.data() + (slot - 1) * kCvConnectionEntrySize;
      // FFh in the first byte marks a slot in use. The first free slot is noted, but the scan goes
      // on, because a later slot may already hold this address.
      if (entry[0] != 0xFF) {
        if (free == 0) free = slot;
        continue;
      }
      // Ten bytes are compared, the network and node numbers; the two socket bytes that end the
      // address are left out.
      if (std::equal(address, address + 10, entry + 2)) {
        if (connection) *connection = slot;
        return kCvAlreadyDone;
      }
    }
    if (free == 0) return kCvNoFreeSlot;
    // Keep the tables as they were, to put them back when the shell cannot attach.
    const std::vector<std::uint8_t> savedTable(table.begin(), table.end()), savedNames(names.begin(), names.end());
    std::uint8_t* entry = table.data() + (free - 1) * kCvConnectionEntrySize;
    std::fill_n(entry, kCvConnectionEntrySize, 0);
    std::uint8_t* name = names.data() + (free - 1) * kCvServerNameSize;
    std::fill_n(name, kCvServerNameSize, 0);
    std::copy(serverName.begin(), serverName.end(), name);
    std::copy_n(address, 12, entry + 2);
    // Byte 1 of an entry is its rank by address. Lower addresses are counted, the others move up
    // by one, and the new entry takes the count plus 1. With ranks 1 and 2 in use and a new
    // address between them, the old 2 becomes 3 and the new entry gets 2.
    int lower = 0;
    for (int slot = 1; slot <= 8; ++slot) {
      std::uint8_t* other = table.data() + (slot - 1) * kCvConnectionEntrySize;
      if (slot == free || other[0] != 0xFF) continue;
      if (std::lexicographical_compare(other + 2, other + 14, address, address + 12)) {
        ++lower;
      } else {
        ++other[1];
      }
    }
    entry[1] = static_cast<std::uint8_t>(lower + 1);
    entry[0] = 0xFF;
    CVRegisters r;
    r.ax = 0xF100;
    r.dx = static_cast<std::uint16_t>(free);
    const int code = CVCallShell(0, r);
    // A failure of the shell call itself comes first; otherwise AL holds the completion byte, with
    // 0 for success.
    const int result = code != 0 ? code : net::Low(r.ax) == 0 ? 0 : ServerCode(net::Low(r.ax));
    if (result != 0) {
      // Whole tables are put back because the ranks of other entries may have been raised too;
      // clearing the new slot alone would leave a gap in the order.
      std::copy(savedTable.begin(), savedTable.end(), table.begin());
      std::copy(savedNames.begin(), savedNames.end(), names.begin());
      return result;
    }
    if (connection) *connection = free;
    return 0;
  }

  CVRegisters allocate;
  if (const int code = CVCallRequester(0, allocate, 4, 16); code != 0) return code;
  // The handle exists before any server is tied to it; the next call attaches it by name.
  const std::uint16_t handle = allocate.cx;
  std::vector<std::uint8_t> name(serverName.begin(), serverName.end());
  name.push_back(0);
  net::FarSegment segment(name);
  CVRegisters r;
  r.ds = segment.Segment();
  r.si = 0;
  r.cx = handle;
  const int result = CVCallRequester(kCvKeepDs, r, 4, module == kCvAttachDefaultModule ? 48 : module);
  // The already-done code counts as an attach: the handle is kept and given to the caller. After
  // any other failure it is released, or it would stay allocated with nobody holding it.
  if (result != 0 && result != kCvAlreadyDone) {
    CVRegisters release;
    release.cx = handle;
    CVCallRequester(0, release, 6, 16);
    return result;
  }
  if (module == kCvAttachDefaultModule && CVGetConnectionValue(handle, 1) == 50) {
    CVRegisters state;
    state.bx = net::Pair(1, 0);
    state.cx = handle;
    state.dx = 49;
    CVCallRequester(0, state, 8, 16);
  }
  if (connection) *connection = handle;
  return result;
}

int CVDetachFromFileServer(int connection) {
  // Numbers 1 to 8 are slots in the shell's table; any other number is passed on as a requester
  // handle.
  if (connection >= 1 && connection <= 8) {
    if (CVFindRequester() != 0) return kCvNotInUse;
    CVRegisters r;
    r.ax = 0xF101;
    r.dx = static_cast<std::uint16_t>(connection);
    if (const int code = CVCallShell(0, r); code != 0) return code;
    return net::Low(r.ax) == 0 ? 0 : ServerCode(net::Low(r.ax));
  }
  CVRegisters r;
  r.cx = static_cast<std::uint16_t>(connection);
  return CVCallRequester(0, r, 5, 48);
}

int CVLoginToFileServer(std::string_view password, std::uint16_t objectType, std::string_view objectName,
                        int connection) {
  if (CVFindRequester() != 0) return kCvNoClient;
  if (objectName.empty()) return kCvRefused;
  if (objectName.size() > kCvMaxObjectName || password.size() > 127) return kCvBadParameter;
  // Numbers above 8 are requester handles. The requester gets the name and password as
  // zero-terminated strings and does the login itself; the keyed steps further down serve the
  // shell's slots.
  if (connection > 8) {
    if (CVGetConnectionValue(connection, 1) == 50) {
      if (CVGetConnectionValue(connection, 3) != 0) return kCvAlreadyDone;
      CVRegisters state;
      state.bx = net::Pair(1, 0);
      state.cx = static_cast<std::uint16_t>(connection);
      state.dx = 49;
      CVCallRequester(0, state, 8, 16);
    }
    std::vector<std::uint8_t> name(objectName.begin(), objectName.end()), secret(password.begin(), password.end());
    name.push_back(0);
    secret.push_back(0);
    net::FarSegment nameSegment(name), secretSegment(secret);
    CVRegisters r;
    r.ds = nameSegment.Segment();
    r.si = 0;
    r.es = secretSegment.Segment();
    r.di = 0;
    r.bx = CVWordSwap(objectType);
    r.cx = static_cast<std::uint16_t>(connection);
    const int result = CVCallRequester(kCvKeepDs | kCvKeepEs, r, 8, 48);
    std::fill(secret.begin(), secret.end(), 0);
    return result;
  }

  std::uint8_t key[8], id[4], hash[16], response[8];
  if (CVGetLoginKey(connection, key) != 0) return kCvRefused;
  if (const int code = CVGetObjectId(connection, objectName, objectType, id); code != 0) return code;
  // The object id goes into the hash, so it has to be looked up before this step.
  LoginPasswordHash(Bytes(password), id, hash);
  CVEncryptLoginKey(key, hash, response);
  int result = CVSendKeyedLogin(connection, objectName, objectType, response);
  // These three refusals are met by raising the shell's settings: 89BDh asks for level 8, 89BBh
  // for 4 and 89BCh for 2. There is one retry only; if it ends in one of the three again, the
  // caller sees kCvRefused.
  if (result == 0x89BD || result == 0x89BB || result == 0x89BC) {
    const std::uint16_t level = result == 0x89BD ? 8 : result == 0x89BB ? 4 : 2;
    result = RetryWithSettings(connection, level, objectName, objectType, hash, key);
  }
  if (result == 0x89BB || result == 0x89BC || result == 0x89BD) result = kCvRefused;
  if (result == 0) {
    // The shell is given the 16-byte hash followed by the 8-byte key. If RetryWithSettings ran,
    // `key` already holds the newer one.
    std::uint8_t handOver[24];
    std::copy_n(hash, 16, handOver);
    std::copy_n(key, 8, handOver + 16);
    net::FarSegment segment(handOver);
    CVRegisters r;
    r.ax = 0xB302;
    r.dx = static_cast<std::uint16_t>(connection);
    r.ds = segment.Segment();
    r.si = 0;
    CVCallShell(kCvKeepDs, r);
    std::fill_n(handOver, 24, 0);
  }
  std::fill_n(hash, 16, 0);
  return result;
}

int CVGetLoginKey(int connection, std::uint8_t* key) {
  // The length word is 1, high byte first, as only the subfunction 17h follows it.
  std::uint8_t request[] = {0x00, 0x01, 0x17};
  std::uint8_t reply[8] = {};
  const CVFragment requestFragments[] = {{request, 3}};
  const CVFragment replyFragments[] = {{reply, 8}};
  std::size_t received = 0;
  int result = CVSendCoreRequest(connection, 23, requestFragments, replyFragments, &received);
  if (result == 0 && received != 8) result = kCvMalformedReply;
  // `key` is written whatever the outcome, so callers must go by the result and not by the
  // contents.
  std::copy_n(reply, 8, key);
  return result;
}

int CVSendKeyedLogin(int connection, std::string_view objectName, std::uint16_t objectType,
                     const std::uint8_t* response) {
  return SendKeyed(connection, 0x18, objectName, objectType, response, {});
}

void LoginPasswordHash(std::span<const std::uint8_t> text, const std::uint8_t* objectId, std::uint8_t* hash) {
  net::HashLoginPassword(text, objectId, hash);
}

void CVEncryptLoginKey(const std::uint8_t* key, const std::uint8_t* hash, std::uint8_t* response) {
  net::EncryptLoginKey(key, hash, response);
}

void CVEncryptNewPassword(std::uint8_t* key, const std::uint8_t* data, std::uint8_t* out) {
  net::EncryptNewPassword(key, data, out);
}

// Proves the password as a keyed login does, but ends with subfunction 4Ah. There is no retry with
// raised settings, so the server's code is returned as it came.
int CVVerifyPassword(int connection, std::uint16_t objectType, std::string_view objectName,
                     std::string_view password) {
  std::uint8_t key[8], id[4], hash[16], response[8];
  if (CVFindRequester() != 0) return kCvNoClient;
  if (CVGetLoginKey(connection, key) != 0) return kCvRefused;
  // A pattern does not name one object, so it is turned away before the id lookup.
  if (HasWildcard(objectName)) return kCvWildcardName;
  if (const int code = CVGetObjectId(connection, objectName, objectType, id); code != 0) return code;
  LoginPasswordHash(Bytes(password), id, hash);
  CVEncryptLoginKey(key, hash, response);
  return CVSendKeyedVerify(connection, objectName, objectType, response);
}

int CVChangePassword(int connection, std::uint16_t objectType, std::string_view objectName,
                     std::string_view oldPassword, std::string_view newPassword) {
  std::uint8_t key[8], id[4], oldHash[16], newHash[16], response[8], enciphered[16];
  if (CVFindRequester() != 0) return kCvNoClient;
  if (CVGetLoginKey(connection, key) != 0) return kCvRefused;
  if (const int code = CVGetObjectId(connection, objectName, objectType, id); code != 0) return code;
  LoginPasswordHash(Bytes(oldPassword), id, oldHash);
  LoginPasswordHash(Bytes(newPassword), id, newHash);
  CVEncryptLoginKey(key, oldHash, response);
  // The new hash is enciphered as two 8-byte blocks, keyed by the first and second half of the old
  // hash. The key goes through a copy because CVEncryptNewPassword changes it in place, and
  // oldHash is still needed for the second half and for the length byte.
  std::uint8_t blockKey[8];
  std::copy_n(oldHash, 8, blockKey);
  CVEncryptNewPassword(blockKey, newHash, enciphered);
  std::copy_n(oldHash + 8, 8, blockKey);
  CVEncryptNewPassword(blockKey, newHash + 8, enciphered + 8);
  const std::size_t length = std::min<std::size_t>(newPassword.size(), 63);
  // The length, capped at 63, is mixed with two bytes of the old hash; then bit 7 is cleared and
  // bit 6 set. Length 5 with hash bytes 12h and 34h gives 23h, sent as 63h.
  const std::uint8_t lengthByte = static_cast<std::uint8_t>(((length ^ oldHash[0] ^ oldHash[1]) & 0x7F) | 0x40);
  const int result = CVSendKeyedChange(connection, objectName, objectType, response, enciphered, lengthByte);
  std::fill_n(oldHash, 16, 0);
  std::fill_n(newHash, 16, 0);
  return result;
}

int CVRecordOldPassword(int connection, std::string_view objectName, std::uint16_t objectType,
                        std::string_view newPassword) {
  std::uint8_t history[kCvSegmentSize];
  const int read = CVReadPropertyValue(connection, objectName, objectType, "OLD_PASSWORDS", 1, history);
  // A missing property is no error here; it means that no history has been started yet.
  if (read != 0 && read != kCvNoSuchProperty) return read;
  if (read == kCvNoSuchProperty) {
    std::fill_n(history, kCvSegmentSize, 0);
    std::uint8_t control[kCvSegmentSize];
    const int controlRead = CVReadPropertyValue(connection, objectName, objectType, "LOGIN_CONTROL", 1, control);
    // Bit 02h of byte 62 asks for unique passwords. It is tested only when there is no history; an
    // existing history is extended whatever the bit says.
    if (controlRead != 0 || !(control[62] & 0x02)) return 255;
    if (const int code = CVCreateProperty(connection, objectName, objectType, "OLD_PASSWORDS", 0, 0x32); code != 0)
      return code;
  } else {
    // The segment holds eight 16-byte hashes, newest first. The first seven move up one place and
    // the eighth drops out, which frees the front for the new hash. The copy runs backward because
    // the ranges overlap, and a forward copy would overwrite hashes not yet moved.
    std::copy_backward(history, history + 112, history + kCvSegmentSize);
  }
  std::uint8_t id[4];
  if (const int code = CVGetObjectId(connection, objectName, objectType, id); code != 0) return code;
  LoginPasswordHash(Bytes(newPassword), id, history);
  return CVWritePropertyValue(connection, objectName, objectType, "OLD_PASSWORDS", 1, history, 0);
}

int CVSendKeyedVerify(int connection, std::string_view objectName, std::uint16_t objectType,
                      const std::uint8_t* response) {
  return SendKeyed(connection, 0x4A, objectName, objectType, response, {});
}

int CVSendKeyedChange(int connection, std::string_view objectName, std::uint16_t objectType,
                      const std::uint8_t* response, const std::uint8_t* encipheredHash, std::uint8_t lengthByte) {
  // The length byte leads and the 16 enciphered bytes follow. With a 5-letter name the request
  // length becomes 12 + 5 + 17 = 34.
  std::uint8_t tail[17];
  tail[0] = lengthByte;
  std::copy_n(encipheredHash, 16, tail + 1);
  return SendKeyed(connection, 0x4B, objectName, objectType, response, tail);
}

}  // namespace ql::corvanet
