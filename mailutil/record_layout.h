// The fields of the table records that the utilities read and write, by their dictionary
// numbers (core/data_dictionary.h gives their offsets and lengths; records are display-form
// buffers of the table's full length, see dos/api.h), and the CONTROL record offsets that
// have no field of their own.
#pragma once

#include <cstddef>

#include "core/data_dictionary.h"

namespace ql::mailutil {

using core::TableNumber;

namespace profile_field {
inline constexpr int kDocumentNumber = 1;
inline constexpr int kAuthor = 3;
inline constexpr int kSecurity = 4;
inline constexpr int kDocumentType = 5;
inline constexpr int kApplication = 6;
inline constexpr int kDirectory = 7;
inline constexpr int kFileName = 8;
inline constexpr int kName = 9;
inline constexpr int kFirstCustom = 10;  // custom field n is field 9 + n, n = 1..16
inline constexpr int kDateCreated = 26;
inline constexpr int kCreator = 27;
inline constexpr int kDateRevised = 28;
inline constexpr int kRevisor = 29;
inline constexpr int kInUse = 30;
inline constexpr int kStatus = 31;
inline constexpr int kIndexedDate = 34;
inline constexpr int kVersion = 38;
inline constexpr int kCompoundGroup = 40;
}  // namespace profile_field

namespace user_field {
inline constexpr int kUserId = 55;          // key 1, 8 characters
inline constexpr int kSecurityExempt = 61;  // the yes letter: no security filtering
inline constexpr int kFirstRecentDocument = 67;  // 20 document numbers, most recent first
}  // namespace user_field

namespace application_field {
inline constexpr int kCode = 87;
inline constexpr int kIndexed = 97;  // the yes letter: content indexing for this application
}  // namespace application_field

namespace document_type_field {
inline constexpr int kCode = 98;
inline constexpr int kIndexed = 103;  // the yes letter: documents of this type are indexed
}  // namespace document_type_field

namespace dataset_field {
inline constexpr int kTransport = 264;  // "FIL", "CVB", "DEC", "IN" or "NP"
inline constexpr int kDatasetId = 265;  // key 2 with the transport
inline constexpr int kName = 266;
inline constexpr int kLocation = 267;   // the server or directory part of the connection
}  // namespace dataset_field

namespace dsglobal_field {
inline constexpr int kDatasetId = 270;
inline constexpr int kGroup = 271;  // key 2 with the dataset id
}  // namespace dsglobal_field

namespace version_field {
inline constexpr int kDocumentNumber = 258;  // key 1 with the version
inline constexpr int kVersion = 259;
inline constexpr int kFileName = 260;
}  // namespace version_field

namespace activity_field {
inline constexpr int kDocumentNumber = 278;  // key 1 with the time
inline constexpr int kTime = 279;            // seconds since 1970
inline constexpr int kUserCode = 280;
inline constexpr int kText = 281;
inline constexpr int kVersion = 282;
}  // namespace activity_field

// The CONTROL record (395 bytes).
namespace control_offset {
inline constexpr std::size_t kActivitySwitches = 0;  // 16-bit
inline constexpr std::size_t kSecurityLetter = 18;
inline constexpr std::size_t kDatasetId = 22;        // 9 bytes
inline constexpr std::size_t kDatePicture = 31;      // 13 bytes, the letters D, M and Y
inline constexpr std::size_t kDatePictureSize = 13;
inline constexpr std::size_t kValidatedCustomMask = 144;  // 32-bit, bit n - 1 for field n
inline constexpr std::size_t kRequiredCustomMask = 148;   // 32-bit
inline constexpr std::size_t kCustomTypeLetters = 151;    // letter of field n at 151 + n
}  // namespace control_offset

inline constexpr std::size_t kControlRecordSize = 395;
inline constexpr int kCustomFieldCount = 16;
// A custom field keeps its 11-byte slot whatever its type; a number or a date uses its
// first 4 bytes.
inline constexpr std::size_t kCustomSlotSize = 11;
// User codes are 8 characters in every record that holds one.
inline constexpr std::size_t kUserCodeLength = 8;

}  // namespace ql::mailutil
