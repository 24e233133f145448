// The client's request calls: each packs one request block, sends it through the connection's
// transport and unpacks the answer. Records cross this boundary in display form and travel in
// stored form. The cursor state is taken over from every answer; callers never touch it.
//
// Every call answers the status of the answer (0 success, -1 failure with the engine code in
// the error number, -23 while the executing side is exclusive) unless said otherwise. With no
// open connection a call fails with -1 and kErrNoConnection in the error number.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ql::core {

// The error number of a request made without an open connection ("Error Accessing Data").
inline constexpr int kErrNoConnection = -9;
// A name of the file opcodes that does not fit the parameter field.
inline constexpr int kErrNameTooLong = -3;
// Largest data part of one opcode 27 write: the status field answers the count as i16.
inline constexpr std::size_t kMaxWriteChunk = 32767;

// Hands the block to the current connection's transport; the answer is in the same block.
void SendRequest(std::span<std::uint8_t> block);

int StepRecord(int opcode, int table, int index, std::span<std::uint8_t> record);
int SendRecordOp(int opcode, int table, std::span<std::uint8_t> record);
int FindRecord(int table, int index, const std::uint8_t* key, std::span<std::uint8_t> record);
int SeekRecord(int table, int index, const std::uint8_t* key);
int DeleteRecord(int table);
int UpdateRecordChecked(int table, std::span<std::uint8_t> before, std::span<std::uint8_t> after);

// 0 when the answer failed.
std::uint32_t RequestDocumentNumber();
// Both out-values are filled only on status 0.
void ReadSessionCounters(std::uint32_t& open, std::uint32_t& peak);
// The document set of a 21-byte term; empty when there is none or the request failed.
std::vector<std::uint8_t> SearchWord(const std::uint8_t* term);
// node: u32 WORDS record number or 0, a remove flag, 21 bytes of word (26 bytes in all);
// on 0 the returned WORDS record number is stored back into the node.
int PostWordSet(std::span<std::uint8_t, 26> node, std::span<const std::uint8_t> set);
int CheckDatabase(unsigned version, std::string_view databaseId);
void SetSessionCounters(std::uint32_t open, std::uint32_t peak);
// Bytes read (the rest of the buffer zero-filled) or the non-zero status.
long ReadDataFile(std::string_view name, std::span<std::uint8_t> buffer);
// -1 when the answer failed.
int RequestFileSequence();
// -1 when the answer failed.
long long CountRecords(int table);
// mode 1 create or replace, other modes append. Bytes written, or -1 (a short write too).
long WriteDataFile(std::string_view name, std::span<const std::uint8_t> data, int mode);
int DeleteDataFile(std::string_view name);
int RecreateTable(int table);
int AppendWordListBlock(std::span<const std::uint8_t> data, std::uint32_t& position,
                        std::uint16_t length);
// The same with the data alone, no room added (the rebuild copies whole blocks).
int AppendWordListBlockWhole(std::span<const std::uint8_t> data, std::uint32_t& position);
std::vector<std::uint8_t> ReadWordListBlock(std::uint32_t position, std::uint16_t length);
void WriteWordListBlock(std::span<const std::uint8_t> data, std::uint32_t position);
int RegisterSession();
// Bytes read (the rest of the buffer zero-filled) or the non-zero status.
long ReadDataFileAt(std::string_view name, std::span<std::uint8_t> buffer, std::uint32_t offset);
int RenameDataFile(std::string_view oldName, std::string_view newName);

// The record engine's own files, opened or closed directly when the connection is local.
void OpenTableIfLocal(int table, int index);
void CloseTableIfLocal(int table);

// Makes record 1 the current CONTROL record, reads it into `buffer` and loads the collation.
int ReadControlRecord(std::span<std::uint8_t> buffer);

}  // namespace ql::core
