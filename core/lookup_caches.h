// The small lookup caches of applications (two slots), document types (one) and users (two),
// by code. A cache-flag bit marks a cache invalid: 1 APPLICAT, 2 DOCTYPES, 4 USERS. A new
// connection, a failed lookup and every add, change or delete of one of the three tables set
// its bit. Each slot has a filled flag, so an empty code never matches a zeroed slot.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ql::core {

inline constexpr std::uint32_t kCacheApplicat = 1;
inline constexpr std::uint32_t kCacheDocTypes = 2;
inline constexpr std::uint32_t kCacheUsers = 4;

struct CacheSlot {
  bool filled = false;
  std::vector<std::uint8_t> record;
};

struct LookupCacheState {
  std::uint32_t invalid = 0xFFFFFFFFu;
  std::array<CacheSlot, 2> applicat;
  std::array<CacheSlot, 1> docTypes;
  std::array<CacheSlot, 2> users;
};

LookupCacheState& CurrentLookupCaches();

void InvalidateLookupCaches();
// The cache bit of a table (0 for a table without a cache).
std::uint32_t CacheBitOfTable(int table);
void InvalidateLookupCache(std::uint32_t bit);

// 0 with the record (display form) in `record`, or -1.
int LookupApplication(std::string_view code, std::span<std::uint8_t> record);
int LookupDocType(std::string_view code, std::span<std::uint8_t> record);
int LookupUser(std::string_view id, std::span<std::uint8_t> record);

}  // namespace ql::core
