// Booking the work done on a document when its application ends: the profile is released
// (its in-use mark cleared), dated and queued for indexing when its text is indexed, and a
// BILLING record is written with the time spent and the charge after the user confirmed the
// figures on the check-in screen. Also the retrieval of an archived document with its
// RESTORE request (command 81 on the profile screen).
//
// The check-in screen works on a 989-byte buffer: the BillingRecord (37 bytes: 45 document,
// 46 version, 47 start time, 48 minutes, 49 user, 50 count, 51 amount, 52 the no letter, 53
// and 54 two values) followed by the document name (71 characters at byte 37) and a 2-letter
// confirmation field at byte 108.
#pragma once

#include <cstdint>
#include <span>

#include "winclient/launched_documents.h"

namespace ql::winclient {

inline constexpr std::size_t kCheckInBufferSize = 989;
inline constexpr std::size_t kCheckInNameAt = 37;
inline constexpr std::size_t kCheckInNameLength = 71;
inline constexpr std::size_t kCheckInConfirmAt = 108;

void BookDocumentActivity(std::uint32_t document, std::uint16_t version, std::uint32_t start, std::uint32_t end,
                          bool followLinked, bool bill, bool runEvent, const TaskRecord& task, int eventCode);

// Whether a BILLING record was written.
bool BookBilling(std::span<const std::uint8_t> profile, std::uint16_t version, std::uint32_t start,
                 std::uint32_t end, bool bill, const TaskRecord& task);

// 1 book the buffer's figures, 0 do not book. The screen shows only when one of the three
// ask letters (CONTROL fields 164 to 166) is the yes letter.
int CheckInScreen(std::span<const std::uint8_t> profile, std::span<std::uint8_t> billing);

// The document type's billing letter (DOCTYPES field 104) and the user's (USERS field 59)
// are both yes.
bool BillingApplies(std::span<const std::uint8_t> profile);

// The charge in hundredths. A document type's fixed charge is charged once: it is 0 when the
// profile is already marked charged (field 35); otherwise *fixedCharge is set and the caller
// marks the profile once the BILLING record is stored.
std::uint32_t ComputeCharge(std::span<const std::uint8_t> profile, std::span<const std::uint8_t> billing,
                            bool* fixedCharge);

// Command 81 on the profile screen, for the current row's document.
void RetrieveArchivedDocument(std::span<const std::uint8_t> profile);

}  // namespace ql::winclient
