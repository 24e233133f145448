// The real-mode machine that the DOS network clients were called through: the register set of
// an interrupt or far call, far pointers (segment:offset), and the memory they reach.
//
// There is no real-mode memory here. A segment value names a span of host memory that its
// owner registered (`FarSegment`); a far pointer is resolved against that span and its bounds,
// so a resident program handed a bad pointer or length finds nothing instead of reading past a
// buffer. Software interrupts go to the handlers the resident programs installed; far calls go
// to the entry points they registered. Single-threaded, as DOS was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace ql::net {

// The registers of a call, in the order of the network library's 20-byte register record.
struct Registers {
  std::uint16_t si = 0, ds = 0, di = 0, es = 0, ax = 0, bx = 0, cx = 0, dx = 0, bp = 0;
  std::uint16_t flags = 0;
};
static_assert(sizeof(Registers) == 20);

inline constexpr std::uint16_t kCarryFlag = 0x0001;

constexpr std::uint8_t High(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
constexpr std::uint8_t Low(std::uint16_t r) { return static_cast<std::uint8_t>(r); }
constexpr void SetHigh(std::uint16_t& r, std::uint8_t v) {
  r = static_cast<std::uint16_t>((r & 0x00FF) | (v << 8));
}
constexpr void SetLow(std::uint16_t& r, std::uint8_t v) {
  r = static_cast<std::uint16_t>((r & 0xFF00) | v);
}
constexpr std::uint16_t Pair(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high << 8 | low);
}

struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool IsNull() const { return segment == 0 && offset == 0; }
  friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// A far pointer as four bytes in memory: offset then segment, each low byte first.
FarPointer GetFarPointer(const std::uint8_t* p);
void PutFarPointer(std::uint8_t* p, FarPointer pointer);

// Host memory reachable through a segment value while this object lives. Segment values are
// handed out in turn and not reused while another segment holds them.
class FarSegment {
 public:
  explicit FarSegment(std::span<std::uint8_t> memory);
  ~FarSegment();
  FarSegment(const FarSegment&) = delete;
  FarSegment& operator=(const FarSegment&) = delete;

  std::uint16_t Segment() const { return segment_; }
  FarPointer At(std::size_t offset) const {
    return {segment_, static_cast<std::uint16_t>(offset)};
  }

 private:
  std::uint16_t segment_;
};

// The `length` bytes at `pointer`, or an empty span when the segment is unknown or the range
// runs past its end. A length of 0 answers an empty span.
std::span<std::uint8_t> ResolveFar(FarPointer pointer, std::size_t length);
// The zero-terminated text at `pointer` (at most `limit` bytes, the terminator not counted);
// false when the segment is unknown or no terminator comes within the segment and the limit.
bool ReadFarText(FarPointer pointer, std::size_t limit, std::string_view& text);
// ds:si, es:di and friends.
inline FarPointer DsSi(const Registers& r) { return {r.ds, r.si}; }
inline FarPointer DsDx(const Registers& r) { return {r.ds, r.dx}; }
inline FarPointer EsDi(const Registers& r) { return {r.es, r.di}; }
inline FarPointer EsSi(const Registers& r) { return {r.es, r.si}; }
inline FarPointer EsBx(const Registers& r) { return {r.es, r.bx}; }

// ---- Software interrupts -------------------------------------------------------------------
// A handler answers true when it served the call. Handlers installed later are asked first,
// as a resident program hooked a vector in front of the ones before it.
using InterruptHandler = std::function<bool(Registers&)>;
// Returns an id for RemoveInterruptHandler.
int InstallInterruptHandler(std::uint8_t number, InterruptHandler handler);
void RemoveInterruptHandler(int id);
// Issues interrupt `number`. A call that no handler serves returns with the registers as they
// were (interrupt 2Fh: AL unchanged means "not installed"), except interrupt 21h, which
// answers an unknown function with carry set and AX = 1 (invalid function).
void Interrupt(std::uint8_t number, Registers& registers);

// ---- Far entry points ----------------------------------------------------------------------
// An entry point receives the registers and the words the caller pushed (first pushed first).
using FarEntry = std::function<void(Registers&, std::span<const std::uint16_t> stack)>;
FarPointer RegisterFarEntry(FarEntry entry);
void RemoveFarEntry(FarPointer entry);
// Far-calls `entry`; false (nothing called) when no entry point lies there.
bool CallFar(FarPointer entry, Registers& registers, std::span<const std::uint16_t> stack = {});

}  // namespace ql::net
