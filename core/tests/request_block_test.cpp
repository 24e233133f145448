// The request block codec, run with a client state and an executing-side state of their own
// and the block copied between them, so that a direction mix-up cannot hide behind one state.
#include "core/request_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/data_dictionary.h"

namespace ql::core {
namespace {

namespace off = request_offset;

// A key of 25 equal bytes can be recognised in the block by looking at one of them.
std::array<std::uint8_t, 25> KeyOf(std::uint8_t fill) {
  std::array<std::uint8_t, 25> key{};
  key.fill(fill);
  return key;
}

// Both codec calls take their direction from executingSide: a state packs requests and unpacks
// answers when it is false, and does the reverse when it is true. Each side has its own cursor, so
// a value can reach the other side only through the block.
struct TwoSides {
  RequestState client;
  RequestState server;
  TwoSides() { server.executingSide = true; }
};

// Follows an add the whole way: the client packs, the server unpacks, the cursors move as the
// engine would move them, the server packs the answer and the client unpacks it.
TEST(RequestBlockTest, AddAnswerCarriesBothCursorsAndKeepsTheSecondSavedKey) {
  TwoSides s;
  const int table = kUsers;
  std::vector<std::uint8_t> record(RecordLength(table), 0x41);
  // The block starts as 0xEE instead of zero, so a field that was never written cannot pass for a
  // zero one.
  std::vector<std::uint8_t> block(kRequestBlockSize, 0xEE);
  const auto searchKey = KeyOf(0x77);
  ASSERT_EQ(0, PackRequest(s.client, OpAdd, 0, table, 0, searchKey.data(), record.data(),
                           static_cast<std::int32_t>(record.size()), block));
  // The block length counts the 84 bytes before the data as well as the data itself.
  EXPECT_EQ(84u + record.size(), BlockLength(block));

  std::vector<std::uint8_t> wire(block.begin(), block.end());
  std::uint16_t op = 0, tb = 0, ix = 0;
  // Starts at a value no side sends, so the 0 expected below must come out of the block.
  std::int16_t status = 5;
  std::array<std::uint8_t, 25> key{};
  std::vector<std::uint8_t> work(kRequestBlockSize);
  EXPECT_EQ(static_cast<long>(record.size()),
            UnpackRequest(s.server, &op, &status, &tb, &ix, key.data(), work, -1, wire));
  EXPECT_EQ(OpAdd, op);
  EXPECT_EQ(0, status);
  EXPECT_EQ(table, tb);
  EXPECT_EQ(0, ix);
  EXPECT_EQ(0, std::memcmp(work.data(), record.data(), record.size()));

  // The engine's add moves the cursors of both indexes and the current record.
  s.server.cursor.currentRecord[table] = 17;
  // A slot is given as node, entry and change counter. All values differ between the two indexes,
  // so swapped slots would be noticed.
  s.server.cursor.Slot(table, 1) = {5, 3, 9};
  s.server.cursor.Slot(table, 2) = {6, 4, 11};
  std::memset(s.server.cursor.SavedKey(table, 1), 0x31, 25);
  std::memset(s.server.cursor.SavedKey(table, 2), 0x32, 25);
  // The key passed in is still the 0x77 search key that the server unpacked. In an add's answer
  // the same place in the block belongs to the saved key of index 2, which must win.
  ASSERT_EQ(0, PackRequest(s.server, OpAdd, 0, tb, ix, key.data(), work.data(),
                           static_cast<std::int32_t>(record.size()), wire));
  EXPECT_EQ(84u, BlockLength(wire)) << "an add answers without data";
  EXPECT_EQ(0x32, wire[off::kParam]) << "the search key must not replace index 2's saved key";

  status = 5;
  std::vector<std::uint8_t> back(record.size(), 0x55);
  // A null pointer skips an output the caller does not want, here the key.
  EXPECT_EQ(0, UnpackRequest(s.client, &op, &status, &tb, &ix, nullptr, back, -1, wire));
  EXPECT_EQ(0, status);
  EXPECT_EQ(17u, s.client.cursor.currentRecord[table]);
  for (int index = 1; index <= 2; ++index) {
    const CursorSlot& c = s.client.cursor.Slot(table, index);
    const CursorSlot& e = s.server.cursor.Slot(table, index);
    EXPECT_EQ(e.node, c.node);
    EXPECT_EQ(e.entry, c.entry);
    EXPECT_EQ(e.changeCounter, c.changeCounter);
    EXPECT_EQ(0, std::memcmp(s.server.cursor.SavedKey(table, index),
                             s.client.cursor.SavedKey(table, index), 25));
  }
  EXPECT_EQ(0x55, back[0]) << "an add's answer carries no data";
}

// Unlike an add, a record operation on one index carries the cursor of that index alone, to the
// server and back, together with the current record number.
TEST(RequestBlockTest, RecordRequestCarriesTheCursorOfItsIndexBothWays) {
  TwoSides s;
  const int table = kDocTypes;
  s.client.cursor.currentRecord[table] = 4;
  s.client.cursor.Slot(table, 2) = {12, 7, 300};
  std::memset(s.client.cursor.SavedKey(table, 2), 0x61, 25);
  std::vector<std::uint8_t> block(kRequestBlockSize);
  ASSERT_EQ(0, PackRequest(s.client, OpNext, 0, table, 2, nullptr, nullptr, 0, block));
  EXPECT_EQ(4u, GetLe32(&block[off::kCurrentRecord]));
  EXPECT_EQ(12u, GetLe32(&block[off::kNode]));
  EXPECT_EQ(7u, GetLe16(&block[off::kEntry]));
  EXPECT_EQ(300u, GetLe16(&block[off::kChangeCounter]));
  // Offset 24 is the last byte of the key, so this shows that all 25 bytes were copied.
  EXPECT_EQ(0x61, block[off::kSavedKey + 24]);

  std::vector<std::uint8_t> work(kRequestBlockSize);
  UnpackRequest(s.server, nullptr, nullptr, nullptr, nullptr, nullptr, work, -1, block);
  EXPECT_EQ(12u, s.server.cursor.Slot(table, 2).node);
  // The server moves on to the next entry and record. The client must take over these values in
  // place of its own 7 and 4.
  s.server.cursor.Slot(table, 2).entry = 8;
  s.server.cursor.currentRecord[table] = 5;
  std::vector<std::uint8_t> record(RecordLength(table), 0x44);
  PackRequest(s.server, OpNext, 0, table, 2, nullptr, record.data(),
              static_cast<std::int32_t>(record.size()), block);
  EXPECT_EQ(84u + record.size(), BlockLength(block));

  std::vector<std::uint8_t> out(record.size());
  std::int16_t status = -9;
  EXPECT_EQ(static_cast<long>(record.size()),
            UnpackRequest(s.client, nullptr, &status, nullptr, nullptr, nullptr, out, -1, block));
  EXPECT_EQ(8u, s.client.cursor.Slot(table, 2).entry);
  EXPECT_EQ(5u, s.client.cursor.currentRecord[table]);
  EXPECT_EQ(out, record);
}

// Data is offered in every call, so the opcode and the side alone decide whether it goes into the
// block. OpFirst, for example, gives 84 bytes as a request and 84 + 40 = 124 as an answer.
TEST(RequestBlockTest, DataTravelsOnlyInTheDirectionsOfItsOpcode) {
  struct Case {
    unsigned opcode;
    bool toExecutor;
    bool toClient;
  };
  const Case cases[] = {{OpFirst, false, true},   {OpAdd, true, false},
                        {OpCheckedUpdate, true, false}, {OpWordSearch, true, true},
                        {OpReadFile, false, true}, {OpWriteFile, true, false},
                        {OpReadFileAt, true, true}, {OpSessionLeave, false, false},
                        {OpReserved37, false, true}, {OpNone, false, false}};
  const std::array<std::uint8_t, 40> data{1, 2, 3};
  for (const Case& c : cases) {
    for (bool executing : {false, true}) {
      RequestState state;
      state.executingSide = executing;
      std::vector<std::uint8_t> block(kRequestBlockSize);
      PackRequest(state, c.opcode, 0, 0, 0, nullptr, data.data(), 40, block);
      const bool expected = executing ? c.toClient : c.toExecutor;
      EXPECT_EQ(expected ? 124u : 84u, BlockLength(block))
          << "opcode " << c.opcode << (executing ? " answer" : " request");
    }
  }
}

TEST(RequestBlockTest, FailedAnswerCopiesNoDataAndShortBuffersAreNotOverrun) {
  RequestState server;
  server.executingSide = true;
  RequestState client;
  std::vector<std::uint8_t> block(kRequestBlockSize);
  std::vector<std::uint8_t> record(RecordLength(kProfiles), 0x5A);
  // The record is handed to the packer although the status is -1; the client must still get the
  // status and no data.
  PackRequest(server, OpFirst, -1, kProfiles, 1, nullptr, record.data(),
              static_cast<std::int32_t>(record.size()), block);
  std::vector<std::uint8_t> out(record.size(), 0);
  std::int16_t status = 0;
  EXPECT_EQ(0, UnpackRequest(client, nullptr, &status, nullptr, nullptr, nullptr, out, -1, block));
  EXPECT_EQ(-1, status);
  EXPECT_EQ(0, out[0]);

  // The same answer with status 0 does deliver data, but only as much as the buffer holds: the
  // result is the 10 bytes copied, not the record length.
  PackRequest(server, OpFirst, 0, kProfiles, 1, nullptr, record.data(),
              static_cast<std::int32_t>(record.size()), block);
  std::vector<std::uint8_t> small(10, 0);
  EXPECT_EQ(10, UnpackRequest(client, nullptr, &status, nullptr, nullptr, nullptr, small, -1, block));

  // A length field that runs past the block is refused before anything is taken over.
  PutLe32(block.data(), static_cast<std::uint32_t>(block.size() + 1));
  // The 99 stands for a position the client already has. If the cursor were taken over before the
  // length check, it would be overwritten by the value in the block.
  client.cursor.currentRecord[kProfiles] = 99;
  status = 0;
  EXPECT_EQ(-1, UnpackRequest(client, nullptr, &status, nullptr, nullptr, nullptr, out, -1, block));
  EXPECT_EQ(99u, client.cursor.currentRecord[kProfiles]);
  EXPECT_EQ(-1, status) << "a broken answer is not a success";
}

// A block of 100 bytes leaves 100 - 84 = 16 for data, so 17 bytes are refused and 16 just fit.
// After the refusal the length is 84, which describes a block without data.
TEST(RequestBlockTest, PackRefusesADataPartLargerThanTheBlock) {
  RequestState client;
  std::vector<std::uint8_t> block(100);
  std::vector<std::uint8_t> data(17, 1);
  EXPECT_EQ(-1, PackRequest(client, OpWriteFile, 0, 1, 17, nullptr, data.data(), 17, block));
  EXPECT_EQ(84u, BlockLength(block));
  EXPECT_EQ(0, PackRequest(client, OpWriteFile, 0, 1, 16, nullptr, data.data(), 16, block));
  EXPECT_EQ(100u, BlockLength(block));
  // A table number out of range leaves every cursor alone.
  EXPECT_EQ(0, PackRequest(client, OpFirst, 0, 24, 1, nullptr, nullptr, 0, block));
  RequestState server;
  server.executingSide = true;
  // The block still names table 24 from the last pack. A record number is put in by hand, so that
  // a cursor written in spite of the bad table number would show as 5.
  PutLe32(&block[off::kCurrentRecord], 5);
  UnpackRequest(server, nullptr, nullptr, nullptr, nullptr, nullptr, {}, -1, block);
  for (auto r : server.cursor.currentRecord) EXPECT_EQ(0u, r);
}

// A negative size means that the data already stands in the block behind the first 84 bytes, so
// there is no source pointer. The packer only adds the 5 bytes to the length, giving 89, and must
// leave them alone. They have to be in place before the call.
TEST(RequestBlockTest, InPlaceDataIsNeitherClearedNorCopied) {
  RequestState server;
  server.executingSide = true;
  std::vector<std::uint8_t> block(kRequestBlockSize, 0);
  std::memcpy(&block[84], "hello", 5);
  PackRequest(server, OpReadFile, 0, 0, 5, nullptr, nullptr, -5, block);
  EXPECT_EQ(89u, BlockLength(block));
  EXPECT_EQ(0, std::memcmp(&block[84], "hello", 5));
  EXPECT_EQ(5u, BlockIndex(block));
}

}  // namespace
}  // namespace ql::core
