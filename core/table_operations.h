// The table operations: the only writers that journal, run cascades and re-index profiles.
// Programs add, change and delete table records through these, not through the bare request
// calls. Records are in display form. The journal format is described at the top of
// table_operations.cpp, which writes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::core {

// The journal file of the dataset directory.
inline constexpr const char* kJournalFileName = "duroruv.dat";
inline constexpr int kErrCommentLink = 602;

// Status of the add; side effects on success.
int AddTableRecord(int table, std::span<std::uint8_t> record);
// Status of the checked update; side effects on success.
int ChangeTableRecord(int table, std::span<std::uint8_t> before, std::span<std::uint8_t> after);
// Deletes the current record of the table: 0, the failing status, or 1 (PROFILES: the
// profile was deleted but its document file could not be).
int DeleteTableRecord(int table);

// Whether changes of the table are journalled (while the journal switch is on).
bool IsJournalledTable(int table);

// Cascades.
int DeleteStoreFile(std::string_view storeName);
void DeleteGroupMembers(std::string_view groupId);
void DeleteUserMemberships(std::string_view userId);
void DeleteGroupDatasets(std::string_view groupName);
void DeleteDatasetRows(std::span<const std::uint8_t> dataset);

// Comments.
// The next comment's number (text: 160 characters), or -1; n <= 0 empties the text.
long ReadComment(long n, std::string& text);
// With text: a new comment following comment `after` (0: the head of a new chain; for
// PROFILES field 43 of `record` is set in memory); its record number or -1. Without text
// (null): links the stored record of `table` to comment `after`; 0 or -1.
long WriteComment(long after, int table, std::span<std::uint8_t> record, const char* text);
void DeleteCommentChain(long first);

// Copies a file in 2048-byte blocks: 0 or an error number (-1 for a short write).
int CopyFileBlocks(std::string_view source, std::string_view target, bool keepDate);

}  // namespace ql::core
