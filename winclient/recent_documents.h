// The user's recently used documents: USERS fields 67 to 86, twenty 32-bit document numbers
// at record byte 172, most recent first; a zero ends the list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ql::winclient {

inline constexpr int kRecentDocuments = 20;

struct RecentDocuments {
  std::array<std::uint32_t, kRecentDocuments> numbers{};
  int count = 0;  // the leading non-zero numbers
};

// The signed-on user's list; none (after string 564) when the user's record is missing.
std::optional<RecentDocuments> ReadRecentDocuments();
// Moves the document to the front; the twentieth is dropped when the list is full.
void AddRecentDocument(RecentDocuments& list, std::uint32_t document);
// Stores the list in the user's record, with the replication journal off for the write.
// false after string 617.
bool WriteRecentDocuments(const RecentDocuments& list);
// Command 161: the list shown through the host's document list; answers its next command.
int ShowRecentDocuments();

// Reads, adds and writes back in one step (what an open does).
void RememberRecentDocument(std::uint32_t document);

}  // namespace ql::winclient
