// Record helpers of the entries (internal to the DOS library).
#pragma once

#include <cstdint>
#include <span>

namespace ql::dos {

inline constexpr int kBadParameterText = 768;

// The buffer holds a whole record of the table (a table number 0..23).
bool RecordFits(int table, std::span<const std::uint8_t> record);

// Exact find by key `index` built from the record, the record read into it: the request's
// status, -3 when no key can be built.
int FindByKey(int table, int index, std::span<std::uint8_t> record);

// The profile of a document (key 1) into `profile`: 0, or -1 with -101 as the error code.
int FindProfile(std::uint32_t document, std::span<std::uint8_t> profile);

// The bodies of the record entries (no bracket, no recovery point), for entries that call
// them from inside their own.
int FindRecordBody(int table, int index, std::span<std::uint8_t> record);
int AddRecordBody(int table, std::span<std::uint8_t> record);

}  // namespace ql::dos
