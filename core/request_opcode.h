// The operations a request block can ask for, and in which direction each one carries a data
// part. The numbers are the wire values of the block's opcode field; 15 to 17 do not exist.
#pragma once

#include <cstdint>

namespace ql::core {

enum RequestOpcode : std::uint16_t {
  OpFirst = 1,
  OpLast = 2,
  OpNext = 3,
  OpPrev = 4,
  OpAdd = 5,
  OpUpdate = 6,
  OpReread = 7,
  OpNextPhysical = 8,
  OpFind = 9,
  OpSeek = 10,
  OpDelete = 11,
  OpCheckedUpdate = 12,
  OpNextDocNumber = 13,
  OpReadSessions = 14,
  OpWordSearch = 18,
  OpWordPost = 19,
  OpOpenCheck = 20,
  OpSetSessions = 21,
  OpReadFile = 22,
  OpExclusiveOn = 23,
  OpExclusiveOff = 24,
  OpNextSequence = 25,
  OpRecordCount = 26,
  OpWriteFile = 27,
  OpDeleteFile = 28,
  OpRecreateTable = 29,
  OpAppendBlock = 30,
  OpReadBlock = 31,
  OpWriteBlock = 32,
  OpSessionEnter = 33,
  OpSessionLeave = 34,
  OpReadFileAt = 35,
  OpRenameFile = 36,
  OpReserved37 = 37,  // known to the codec (its answer carries data); never sent or served
  OpNone = 99,
};

// The record opcodes 1 to 12 carry the client's cursor state in both directions.
constexpr bool IsRecordOpcode(unsigned op) { return op >= 1 && op <= 12; }

// Whether the block carries a data part from the client to the executing side.
constexpr bool CarriesDataToExecutor(unsigned op) {
  switch (op) {
    case 5: case 6: case 12: case 18: case 19: case 20: case 27: case 30: case 31: case 32:
    case 35: case 36:
      return true;
    default:
      return false;
  }
}

// Whether the answer carries a data part from the executing side to the client.
constexpr bool CarriesDataToClient(unsigned op) {
  switch (op) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 11: case 13: case 18:
    case 19: case 22: case 25: case 26: case 30: case 31: case 35: case 37:
      return true;
    default:
      return false;
  }
}

// Answers of these opcodes sent with index 0 carry the cursors of indexes 1 and 2.
constexpr bool HasTwoPositionAnswer(unsigned op) { return op == 5 || op == 11 || op == 12; }

}  // namespace ql::core
