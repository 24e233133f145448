// Keys: the byte strings by which the indexes order records. Keys compare as unsigned bytes,
// so the builder makes that the wanted order: text upper-cased (and passed through the
// dataset's collation when one is in force), numbers and dates high byte first, and the
// localised words that appear in keys brought back to their stored form, so that every
// language finds the same record.
//
// Key layout: the key's fields in key order, each taking its length cut to 12 bytes (the
// WORDS word key takes all 21). Text is copied and upper-cased up to its terminator, the
// bytes after it stay as they are (zeros in a well-formed record); 4- and 2-byte numbers and
// dates are written high byte first, 1-byte numbers copied. CUSTOM keys are padded with
// zeros to 23, 24 and 23 bytes.
#pragma once

#include <cstdint>
#include <span>

namespace ql::core {

// Writes the key of index k (1..3) of table t for a record in display form; answers its
// length, or -1 when t or k names no key, the record is shorter than the table's record
// length, or the buffer is shorter than the key (kKeyBufferSize always suffices). The
// record is not changed; for CUSTOM the value types are set from its custom-field number
// first (SetLookupValueTypes).
int BuildKey(int t, int k, std::span<std::uint8_t> key, std::span<const std::uint8_t> record);

}  // namespace ql::core
