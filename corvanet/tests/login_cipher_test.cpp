// The password hash and the new-password cipher: the properties the login relies on.
#include <gtest/gtest.h>

#include <string>

#include "corvanet/login.h"
#include "platform/net/login_cipher.h"

namespace ql::corvanet {
namespace {

std::array<std::uint8_t, 16> Hash(const std::string& text, const std::uint8_t* id) {
  std::array<std::uint8_t, 16> out{};
  LoginPasswordHash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), id, out.data());
  return out;
}

TEST(LoginPasswordHash, TrailingZerosDoNotCountButEveryOtherByteDoes) {
  const std::uint8_t id[4] = {0x00, 0x01, 0xA1, 0x1C};
  const std::uint8_t other[4] = {0x00, 0x01, 0xA1, 0x1D};
  EXPECT_EQ(Hash(std::string("secret\0\0", 8), id), Hash("secret", id));
  EXPECT_NE(Hash("secret", id), Hash("secreT", id));
  EXPECT_NE(Hash("secret", id), Hash("secret", other));
  // 32 bytes fill the block without the pad table; the 33rd byte then alternates with it.
  const std::string block(32, 'k');
  EXPECT_NE(Hash(block, id), Hash(block + "k", id));
  EXPECT_NE(Hash(block + "k", id), Hash(block + "j", id));
  EXPECT_EQ(Hash("", id), Hash(std::string(3, '\0'), id));
}

TEST(LoginPasswordHash, TheShortBlockAlternatesRemainderAndPadTable) {
  // With a 1-byte remainder x, positions 0, 2, 4 ... take x and 1, 3, 5 ... the pad table:
  // a remainder "x" then hashes like 32 bytes "x pad[1] x pad[3] ...".
  const std::uint8_t id[4] = {0, 0, 0, 0};
  const auto& pad = net::CurrentLoginTables().pad;
  std::string spelled;
  for (int i = 0; i < 32; ++i) spelled.push_back(i % 2 == 0 ? 'x' : static_cast<char>(pad[i]));
  EXPECT_EQ(Hash(std::string(32, '\0') + "x", id), Hash(spelled, id));
}

TEST(NewPasswordCipher, TheServerCanDecipherWhatTheClientEnciphered) {
  const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 0x88};
  const std::uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3};
  std::uint8_t rotating[8], out[8], back[8];
  std::copy_n(key, 8, rotating);
  CVEncryptNewPassword(rotating, data, out);
  EXPECT_FALSE(std::equal(data, data + 8, out));
  net::DecryptNewPassword(key, out, back);
  EXPECT_TRUE(std::equal(data, data + 8, back));
}

}  // namespace
}  // namespace ql::corvanet
