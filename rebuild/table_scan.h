// The table scan: for each chosen table the index files are made again empty, every record
// slot of the .dat file is read in file order, deleted, damaged, empty and orphaned records
// are dropped, a few fields are repaired, the keys of the records kept are inserted again,
// later records move down into the gaps and the file is cut after the last record. The
// dataset is held for the rebuild (exclusive_use.h) and the progress shows in MEND3DLG.
#pragma once

#include <cstdint>
#include <span>

namespace ql::rebuild {

// 0, or -1 when the user declined to take the dataset or a record could not be moved.
int ScanTables(bool skipWords);

// (size of the .dat file - 10) / record length + 1: one more than the whole records; 0 when
// the file cannot be examined.
std::uint32_t CountTableRecords(int table);
// Sets the length of the table's .dat file; a failure is shown in an error box.
void TruncateTableFile(int table, std::uint32_t length);
// COMMENT: the 25 bytes at offset 12 are zero; other tables: key 1 of the record is all zero.
bool IsEmptyRecord(int table, std::span<const std::uint8_t> record);

}  // namespace ql::rebuild
