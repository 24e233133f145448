// Bindery properties: named objects of a 16-bit type with named properties whose values are
// read and written in 128-byte segments numbered from 1 (core request 23, subfunctions 53, 57,
// 61 and 62). Object types are given as they are stored: high byte first in memory, so a file
// server (type 4) is the value 0x0400 (bytes 00 04) and a user 0x0100.
//
// Object names hold at most 47 characters and property names at most 15; longer ones are
// refused (kCvBadParameter) rather than sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::corvanet {

inline constexpr std::uint16_t kCvTypeUser = 0x0100;
inline constexpr std::uint16_t kCvTypeFileServer = 0x0400;
inline constexpr std::size_t kCvSegmentSize = 128;
inline constexpr std::size_t kCvMaxObjectName = 47;
inline constexpr std::size_t kCvMaxPropertyName = 15;

// The 4-byte id as the server sent it.
int CVGetObjectId(int connection, std::string_view objectName, std::uint16_t objectType,
                  std::uint8_t* objectId);
int CVCreateProperty(int connection, std::string_view objectName, std::uint16_t objectType,
                     std::string_view propertyName, std::uint8_t flags, std::uint8_t security);
// On failure the first 4 bytes of `value` are cleared.
int CVReadPropertyValue(int connection, std::string_view objectName, std::uint16_t objectType,
                        std::string_view propertyName, int segment, std::uint8_t* value,
                        std::uint8_t* moreSegments = nullptr, std::uint8_t* propertyFlags = nullptr);
int CVWritePropertyValue(int connection, std::string_view objectName, std::uint16_t objectType,
                         std::string_view propertyName, int segment, const std::uint8_t* value,
                         std::uint8_t moreSegments);

// The part of the path after a leading server name ("SERVER/VOL:PATH" gives "VOL:PATH" and
// the server "SERVER"); a path without a server part comes back whole, the server empty.
std::string_view CVStripServerOffPath(std::string_view path, std::string* server = nullptr);

}  // namespace ql::corvanet
