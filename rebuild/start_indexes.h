// The indexes that a run reads before the user chooses anything: the connection looks up
// the security words in USERS and SECUSER, the workstation option finds its WORKSTATION
// record. A damaged index there would end every run before a scan could repair it, so the
// tool checks them first and builds a damaged one again from its table.
#pragma once

namespace ql::rebuild {

// For a local dataset named by the connection string (session item 4): every index of
// USERS, SECUSER and WORKSTATION that fails the check is made again, empty, and given the
// keys of the table's records (a record whose unique key is there already gets none; the
// scan of its table drops it). Does nothing for another transport, or when the directory
// holds no dataset or another one than the id names (the connection then says why).
void RepairStartIndexes();

}  // namespace ql::rebuild
