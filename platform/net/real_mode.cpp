/*
 * Emulates far memory, software interrupts and far calls with lookup tables in host memory. A
 * FarSegment enters its span in the segment table for as long as it lives, and far pointers are
 * resolved against that span with bounds checks. Interrupt loads the resident programs if need be
 * and then asks the installed handlers until one serves the call, while CallFar looks up a
 * registered entry point by its offset. The tables are function-local statics without locking,
 * shared by the whole process.
 */
#include "platform/net/real_mode.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/net/resident_programs.h"

namespace ql::net {
namespace {

std::map<std::uint16_t, std::span<std::uint8_t>>& Segments() {
  // Never destroyed: segments and entry points of objects with static lifetime outlive
  // every other static.
  static auto* segments = new std::map<std::uint16_t, std::span<std::uint8_t>>;
  return *segments;
}

// The count starts above kEntrySegment and wraps back to 0x1000, so a memory segment never takes
// the entry points' value.
std::uint16_t NextFreeSegment() {
  // Segment values from 0x1000 upward, handed out in turn so that a pointer kept past its
  // segment's end does not at once reach the memory of the next one.
  static std::uint16_t next = 0x1000;
  auto& segments = Segments();
  for (;;) {
    const std::uint16_t candidate = next;
    next = next == 0xFFFF ? 0x1000 : static_cast<std::uint16_t>(next + 1);
    if (!segments.contains(candidate)) return candidate;
  }
}

struct HandlerEntry {
  int id;
  std::uint8_t number;
  InterruptHandler handler;
};
std::vector<HandlerEntry>& Handlers() {
  static auto* handlers = new std::vector<HandlerEntry>;
  return *handlers;
}

// Entry points live in one code segment of their own, one offset each.
constexpr std::uint16_t kEntrySegment = 0x0F00;
std::map<std::uint16_t, FarEntry>& Entries() {
  static auto* entries = new std::map<std::uint16_t, FarEntry>;
  return *entries;
}

}  // namespace

// Bytes 34 12 00 10 give 1000h:1234h: the offset comes first in memory, though the segment leads
// in the struct.
FarPointer GetFarPointer(const std::uint8_t* p) {
  return {static_cast<std::uint16_t>(p[2] | p[3] << 8), static_cast<std::uint16_t>(p[0] | p[1] << 8)};
}

void PutFarPointer(std::uint8_t* p, FarPointer pointer) {
  p[0] = static_cast<std::uint8_t>(pointer.offset);
  p[1] = static_cast<std::uint8_t>(pointer.offset >> 8);
  p[2] = static_cast<std::uint8_t>(pointer.segment);
  p[3] = static_cast<std::uint8_t>(pointer.segment >> 8);
}

FarSegment::FarSegment(std::span<std::uint8_t> memory) : segment_(NextFreeSegment()) {
  Segments()[segment_] = memory;
}

FarSegment::~FarSegment() { Segments().erase(segment_); }

std::span<std::uint8_t> ResolveFar(FarPointer pointer, std::size_t length) {
  if (length == 0) return {};
  const auto& segments = Segments();
  const auto it = segments.find(pointer.segment);
  if (it == segments.end()) return {};
  const std::span<std::uint8_t> memory = it->second;
  // The offset is tested first so that the subtraction cannot wrap. With 10 bytes, offset 8 and
  // length 3, 3 is more than the 2 left and the answer is empty.
  if (pointer.offset > memory.size() || length > memory.size() - pointer.offset) return {};
  return memory.subspan(pointer.offset, length);
}

bool ReadFarText(FarPointer pointer, std::size_t limit, std::string_view& text) {
  const auto& segments = Segments();
  const auto it = segments.find(pointer.segment);
  if (it == segments.end() || pointer.offset >= it->second.size()) return false;
  const std::span<std::uint8_t> rest = it->second.subspan(pointer.offset);
  // One byte beyond the limit is searched, so text of exactly `limit` bytes still passes when its
  // terminator follows.
  const std::size_t room = std::min(rest.size(), limit + 1);
  const auto end = std::find(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(room), 0);
  if (end == rest.begin() + static_cast<std::ptrdiff_t>(room)) return false;
  // The view points into the segment's own memory, without a copy, and holds no longer than that
  // memory does.
  text = std::string_view(reinterpret_cast<const char*>(rest.data()),
                          static_cast<std::size_t>(end - rest.begin()));
  return true;
}

int InstallInterruptHandler(std::uint8_t number, InterruptHandler handler) {
  static int nextId = 1;
  Handlers().push_back({nextId, number, std::move(handler)});
  return nextId++;
}

void RemoveInterruptHandler(int id) {
  auto& handlers = Handlers();
  std::erase_if(handlers, [id](const HandlerEntry& e) { return e.id == id; });
}

void Interrupt(std::uint8_t number, Registers& registers) {
  EnsureResidentPrograms();
  // A handler may install or remove handlers while it runs; ask a copy, newest first.
  const std::vector<HandlerEntry> handlers = Handlers();
  // A handler that answers false lets the search go on, and changes it made to the registers stay
  // for the next one.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    if (it->number == number && it->handler(registers)) return;
  }
  if (number == 0x21) {
    registers.ax = 1;
    registers.flags |= kCarryFlag;
  }
}

FarPointer RegisterFarEntry(FarEntry entry) {
  static std::uint16_t nextOffset = 0x0010;
  // Offsets go 0x0010, 0x0020 and so on; the count moves on past removed entries instead of
  // filling their places.
  const std::uint16_t offset = nextOffset;
  nextOffset = static_cast<std::uint16_t>(nextOffset + 0x10);
  Entries()[offset] = std::move(entry);
  return {kEntrySegment, offset};
}

void RemoveFarEntry(FarPointer entry) {
  if (entry.segment == kEntrySegment) Entries().erase(entry.offset);
}

bool CallFar(FarPointer entry, Registers& registers, std::span<const std::uint16_t> stack) {
  if (entry.segment != kEntrySegment) return false;
  const auto it = Entries().find(entry.offset);
  if (it == Entries().end()) return false;
  const FarEntry call = it->second;  // the entry may remove itself
  call(registers, stack);
  return true;
}

}  // namespace ql::net
