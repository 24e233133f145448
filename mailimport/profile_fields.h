// The profile's fields by name, as mail directives (%%field=value%%) name them, and how a
// text value is stored into a field by its data type.
//
// Each entry has a name (matched in any case), a data type, a size in bytes (a text's
// terminator included), where the value goes (a PROFILES field, or a buffer of its own for
// Comment, Compound and path) and a utility mask: a caller whose mask shares a bit with it
// may not use the field. Codes that name records are checked against their tables before
// they are stored (a user for creator, author and revisor, DOCTYPES for type, APPLICAT for
// application, the security list) and held upper-cased, as the record layout holds codes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::mailutil {
class Stream;
}

namespace ql::mailimport {

using mailutil::Stream;

inline constexpr std::uint16_t kTextType = 0x0100;
inline constexpr std::uint16_t kCodeType = 0x0200;
inline constexpr std::uint16_t kDateType = 0x0400;
inline constexpr std::uint16_t kCustomType = 0x0800;  // plus the custom field's number 1..16
inline constexpr std::uint16_t kLongType = 0x1000;

// The fields a mail directive may not set: mask 2 (comment, location, file, in-use letter,
// home dataset) and mask 1 (compound group, document number, path) besides the mail's own 4.
inline constexpr std::uint16_t kMailDirectiveMask = 0x0004 | 0x0002 | 0x0001;

// What a code field's value is checked against.
enum class CodeCheck { kNone, kUser, kDocumentType, kApplication, kSecurityList, kStatus };

// Buffers of their own for the fields that have no place in the profile.
enum class OwnBuffer { kNone, kComment, kCompound, kPath };

struct ProfileField {
  const char* name;
  std::uint16_t type;
  std::uint16_t size;
  int profileField;  // the PROFILES field, 0 for a buffer of its own
  OwnBuffer buffer;
  std::uint16_t mask;
  CodeCheck check;
};

// The table, in its order (37 entries).
std::span<const ProfileField> ProfileFieldTable();

// The entry's index, or -1 after "%s is not a valid field name.\n" (no such name) or "%s is
// not a valid field for this utility.\n" (its mask shares a bit with the caller's) on the
// log stream.
int FindField(std::string_view name, std::uint16_t callerMask, Stream* log);

// Stores the value into the field: texts and codes cut to size - 1 characters; a date read
// by the CONTROL record's picture ("Invalid Date Format.  [%s]\n" when it does not read); a
// custom field by its type; a long as a decimal number. A code that its check refuses (the
// check's message), a status letter that is neither Internal nor Archived ("Status (%s) is
// not valid.": an External document would lose its file), or an unknown type
// ("PackField() - Invalid DataType.\n") is refused with 200 and the field keeps its value. 0.
int PackField(std::span<std::uint8_t> profile, int index, std::string_view value, Stream* log);

// The text a buffer of its own holds ("" before its first use).
std::string_view OwnBufferText(OwnBuffer buffer);

}  // namespace ql::mailimport
