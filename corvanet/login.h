// Attaching to a server by name, detaching, and logging in. Over the DOS shell the login is
// keyed and the password never travels: the client hashes it with the user's object id and
// answers the server's one-time login key with a value computed from that hash. The hashing
// and cipher tables are this system's own (platform/net/login_cipher.h), shared with the
// emulated client and the test file server.
//
// Object types as stored (bindery.h): a user is 0x0100.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::corvanet {

inline constexpr int kCvAttachDefaultModule = 0;

// 0 attached; 8800h already attached (the id is given all the same); an error.
int CVAttachToFileServer(std::string_view serverName, int module, int* connection);
int CVDetachFromFileServer(int connection);
int CVLoginToFileServer(std::string_view password, std::uint16_t objectType, std::string_view objectName,
                        int connection);

int CVGetLoginKey(int connection, std::uint8_t* key);
int CVSendKeyedLogin(int connection, std::string_view objectName, std::uint16_t objectType,
                     const std::uint8_t* response);
void LoginPasswordHash(std::span<const std::uint8_t> text, const std::uint8_t* objectId, std::uint8_t* hash);
void CVEncryptLoginKey(const std::uint8_t* key, const std::uint8_t* hash, std::uint8_t* response);
int CVVerifyPassword(int connection, std::uint16_t objectType, std::string_view objectName,
                     std::string_view password);
int CVChangePassword(int connection, std::uint16_t objectType, std::string_view objectName,
                     std::string_view oldPassword, std::string_view newPassword);
// 255 when the user's LOGIN_CONTROL does not ask for unique passwords and no history exists.
int CVRecordOldPassword(int connection, std::string_view objectName, std::uint16_t objectType,
                        std::string_view newPassword);
// Enciphers one block; `key` is changed in place.
void CVEncryptNewPassword(std::uint8_t* key, const std::uint8_t* data, std::uint8_t* out);
int CVSendKeyedVerify(int connection, std::string_view objectName, std::uint16_t objectType,
                      const std::uint8_t* response);
int CVSendKeyedChange(int connection, std::string_view objectName, std::uint16_t objectType,
                      const std::uint8_t* response, const std::uint8_t* encipheredHash, std::uint8_t lengthByte);

}  // namespace ql::corvanet
