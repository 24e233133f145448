// The login hashing and the new-password cipher of the file-server protocol, with their
// tables. The tables are this system's own (login_cipher.cpp) and can be replaced as a set;
// the network client library, the emulated client and the test file server all take them
// from here, so the two ends of a login always agree.
//
// A password never travels: the client hashes it with the user's object id, and answers the
// server's one-time login key with a value computed from that hash.
#pragma once

#include <cstdint>
#include <span>

namespace ql::net {

struct LoginTables {
  std::uint8_t nibbles[256];     // 4-bit values, for the last step of the hash
  std::uint8_t pad[32];          // fills a short last block; also used inside the rounds
  std::uint8_t low[8][16];       // per byte position: substitution of the low nibble
  std::uint8_t high[8][16];      // and of the high nibble (each a permutation of 0 to 15)
  std::uint8_t permutation[16];  // nibble permutation of the cipher rounds
};

const LoginTables& OwnLoginTables();
const LoginTables& CurrentLoginTables();
void SetLoginTables(const LoginTables& tables);

// 16-byte hash of a password (trailing zero bytes do not count) with a 4-byte object id.
void HashLoginPassword(std::span<const std::uint8_t> text, const std::uint8_t* objectId,
                       std::uint8_t* hash);
// 8-byte answer to an 8-byte login key from a 16-byte hash.
void EncryptLoginKey(const std::uint8_t* key, const std::uint8_t* hash, std::uint8_t* response);
// Enciphers one 8-byte block under an 8-byte key in 16 rounds; the key is rotated in place.
void EncryptNewPassword(std::uint8_t* key, const std::uint8_t* data, std::uint8_t* out);
// The inverse, for the server's side of a password change (the key is not changed).
void DecryptNewPassword(const std::uint8_t* key, const std::uint8_t* data, std::uint8_t* out);

}  // namespace ql::net
