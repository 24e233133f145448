// A field of a character-cell screen: where a value of the screen's record is shown and
// typed. A window's fields are a doubly linked list, in screen order, owned by the window.
#pragma once

#include <cstdint>

namespace ql::winclient {

struct TextWindow;

// FieldNode flags.
inline constexpr std::uint16_t kFieldHidden = 0x1;
inline constexpr std::uint16_t kFieldDisplayOnly = 0x2;
inline constexpr std::uint16_t kFieldMustExist = 0x4;
inline constexpr std::uint16_t kFieldMustBeNew = 0x8;
inline constexpr std::uint16_t kFieldRequired = 0x10;
inline constexpr std::uint16_t kFieldQuietLookup = 0x20;
inline constexpr std::uint16_t kFieldPassword = 0x40;
inline constexpr std::uint16_t kFieldQueryEditable = 0x80;
inline constexpr std::uint16_t kFieldFixedWidth = 0x100;
inline constexpr std::uint16_t kFieldSkipped = 0x200;
inline constexpr std::uint16_t kFieldValueChecked = 0x400;
inline constexpr std::uint16_t kFieldPickButton = 0x800;
inline constexpr std::uint16_t kFieldValidating = 0x1000;
inline constexpr std::uint16_t kFieldOneControl = 0x2000;
inline constexpr std::uint16_t kFieldLeftWithEsc = 0x8000;

struct FieldNode {
  // A dictionary field (1..291), a further labelled item (up to 343), or below 1 a field of
  // the screen's own (a literal prompt between -2700 and -1; below that, a help string's id
  // negated).
  int fieldId = 0;
  bool ownsBuffer = false;
  // The entry picture: '_' where a character may be typed, anything else shown as it stands.
  char* picture = nullptr;
  std::uint16_t flags = 0;
  int recordOffset = 0;
  char type = 'A';  // 'A' 'a' 'C' 'N' 'n' 'D' 'Z'
  int length = 0;   // bytes of the value in the record
  int row = 0;
  int column = 0;
  // The handler number given to the field-handler hook (0: none). It is also the field's help
  // topic: above 0 the prompt offers the help index, below 0 it names a further help string.
  int handlerId = 0;
  FieldNode* next = nullptr;
  FieldNode* previous = nullptr;
};

}  // namespace ql::winclient
