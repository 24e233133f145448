/*
 * Keeps one session's shared values in a single allocated block and reaches them by item number.
 * An item's offset is not stored but summed from the size table on each access, so table order and
 * sizes define the block's layout. The accessors first resolve the item through CheckedPlace, then
 * compare sizes, and only then touch memory. The block pointer lives in the current session, and
 * CreateContext must run before any accessor.
 */
#include "core/session_context.h"

#include <array>
#include <cstring>

#include "core/block_handles.h"
#include "core/byte_order.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/guarded_allocator.h"
#include "core/session_globals.h"

namespace ql::core {

namespace {

struct ItemSize {
  int id;
  std::uint16_t size;  // Windows flavour
};

// In storage order.
constexpr std::array<ItemSize, 42> kItems = {{
    {1, 9},    {2, 1},     {3, 4},    {4, 68},   {5, 119},  {6, 16},   {7, 64},
    {8, 68},   {9, 1},     {11, 573}, {14, 225}, {17, 2},   {18, 2},   {19, 2},
    {20, 2},   {21, 2},    {22, 9},   {23, 9},   {24, 9},   {25, 2},   {26, 2},
    {27, 10},  {28, 55},   {29, 14},  {30, 4},   {31, 4},   {32, 2},   {33, 2295},
    {35, 2},   {36, 68},   {37, 65},  {38, 4},   {39, 2},   {40, 80},  {41, 1100},
    {42, 2},   {43, 68},   {44, 264}, {45, 11},  {46, 11},  {47, 2},   {48, 2},
}};

constexpr int kDosWideItem = 9;
constexpr std::uint16_t kDosWideItemSize = 3;

struct Place {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Offset and size of an item in the current flavour; size 0 when there is no such item.
Place PlaceOf(int id) {
  bool dos = IsDosBuild();
  Place place;
  // Sums the sizes of the items passed on the way. Item 9 starts at 349, so item 11 starts at 350,
  // or at 352 in the DOS flavour, where item 9 takes 3 bytes.
  for (const ItemSize& item : kItems) {
    std::size_t size = dos && item.id == kDosWideItem ? kDosWideItemSize : item.size;
    if (item.id == id) {
      place.size = size;
      return place;
    }
    place.offset += size;
  }
  // A fresh Place, because the running offset has by now reached the end of the table.
  return Place{};
}

std::uint8_t*& Block() { return CurrentSession().context.block; }

// The item's place in an existing block; both faults end the run before memory is touched.
Place CheckedPlace(int id) {
  if (Block() == nullptr) {
    FatalError(kFatalWithText,
               "Session context used before it was created (item " + std::to_string(id) + ")");
  }
  Place place = PlaceOf(id);
  if (place.size == 0) {
    FatalError(kFatalWithText, "Invalid session context item " + std::to_string(id));
  }
  return place;
}

// The accessors pass the caller's buffer as what is there; the word and long functions pass the
// item's own size instead.
void CheckBuffer(int id, std::size_t have, std::size_t need) {
  if (have < need) {
    FatalError(kFatalWithText, "Session context item " + std::to_string(id) + " needs " +
                                   std::to_string(need) + " bytes, buffer has " +
                                   std::to_string(have));
  }
}

}  // namespace

std::size_t ContextSize() { return CurrentFlavour().contextSize; }

std::size_t ContextItemSize(int id) { return PlaceOf(id).size; }

bool ContextExists() { return Block() != nullptr; }

std::uint8_t* CreateContext(std::span<const std::uint8_t> image) {
  // A second call ignores its image, so values already set survive.
  if (Block() != nullptr) return Block();
  std::size_t size = ContextSize();
  if (image.size() < size) {
    FatalError(kFatalWithText, "Session context image of " + std::to_string(image.size()) +
                                   " bytes, " + std::to_string(size) + " needed");
  }
  auto* block = static_cast<std::uint8_t*>(Alloc_block(static_cast<std::int32_t>(size)));
  std::memcpy(block, image.data(), size);
  Block() = block;
  return block;
}

void FreeContext() {
  std::uint8_t* block = Block();
  if (block == nullptr) return;
  // The handle is stored inside the block, so the list must be released before the block is.
  std::uint32_t resultList = GetLe32(block + PlaceOf(kCtxResultList).offset);
  if (resultList != 0) {
    if (void* list = BlockOf(resultList); list != nullptr) FreeFar(list);
    // Done even when the handle no longer leads to a block.
    ForgetBlock(resultList);
  }
  // Cleared before the memory goes, so the session never points at a freed block.
  Block() = nullptr;
  FreeFar(block);
}

int GetContextItem(int id, std::span<std::uint8_t> buffer) {
  Place place = CheckedPlace(id);
  CheckBuffer(id, buffer.size(), place.size);
  std::memcpy(buffer.data(), Block() + place.offset, place.size);
  return 0;
}

int SetContextItem(int id, std::span<const std::uint8_t> buffer) {
  Place place = CheckedPlace(id);
  CheckBuffer(id, buffer.size(), place.size);
  std::memcpy(Block() + place.offset, buffer.data(), place.size);
  return 0;
}

std::string GetContextText(int id) {
  Place place = CheckedPlace(id);
  const char* text = reinterpret_cast<const char*>(Block() + place.offset);
  // The bound matters for an item filled to its last byte, which has no closing zero.
  return std::string(text, strnlen(text, place.size));
}

void SetContextText(int id, std::string_view text) {
  Place place = CheckedPlace(id);
  std::uint8_t* item = Block() + place.offset;
  // CheckedPlace has ruled out size 0, so the subtraction cannot wrap. Item 1 has 9 bytes and
  // keeps 8 characters; a 1-byte item ends up as just a zero.
  std::size_t length = std::min(text.size(), place.size - 1);
  // Clearing the whole item removes the tail of a longer earlier text and supplies the closing
  // zero.
  std::memset(item, 0, place.size);
  std::memcpy(item, text.data(), length);
}

std::int16_t GetContextWord(int id) {
  Place place = CheckedPlace(id);
  CheckBuffer(id, place.size, 2);
  return static_cast<std::int16_t>(GetLe16(Block() + place.offset));
}

void SetContextWord(int id, std::int16_t value) {
  Place place = CheckedPlace(id);
  // A larger item passes and only its first two bytes change; a 1-byte item such as 2 is fatal,
  // since the write would spill into the next item.
  CheckBuffer(id, place.size, 2);
  PutLe16(Block() + place.offset, static_cast<std::uint16_t>(value));
}

std::uint32_t GetContextLong(int id) {
  Place place = CheckedPlace(id);
  CheckBuffer(id, place.size, 4);
  return GetLe32(Block() + place.offset);
}

void SetContextLong(int id, std::uint32_t value) {
  Place place = CheckedPlace(id);
  CheckBuffer(id, place.size, 4);
  PutLe32(Block() + place.offset, value);
}

}  // namespace ql::core
