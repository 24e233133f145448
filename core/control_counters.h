// The shared counters of a dataset in control.dat, each read and rewritten under a region
// lock of its own bytes. The layout is described at the top of control_counters.cpp.
//
// Each call answers 0 (or the value asked for) or -1 when a counter could not be read or
// written: a read that fails for any reason other than "nothing there yet" (a counter
// beyond the end of the file reads as 0) and a short write fail the call, with the
// run-time error or -107 in the error number.
#pragma once

#include <cstdint>

namespace ql::core {

// Opcode 13: the stored next document number; stores it plus one.
int TakeDocumentNumber(std::uint32_t& number);
// Opcode 25: the stored file-name sequence; stores (it + 1) modulo 1000.
int TakeFileSequence(std::uint16_t& sequence);
// Opcode 33: counts a session in (capped at 9999) and raises the peak; -1 while the count
// is negative (the rebuild tool holds the dataset), changing nothing.
int CountSessionIn();
// Opcode 34: lowers the count by one when it is not 0.
int CountSessionOut();
// Opcode 14.
int LoadSessionCounters(std::int32_t& open, std::int32_t& peak);
// Opcode 21; -1 leaves that counter as it is.
int StoreSessionCounters(std::int32_t open, std::int32_t peak);

}  // namespace ql::core
