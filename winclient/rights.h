// The user's rights as the Windows client tests them: the rights set of session item 6
// (right n is bit n % 8 of byte n / 8) and the 64-byte rights table of item 7.
#pragma once

namespace ql::winclient {

// Non-zero when the signed-on user holds right n (0..255); 0 without a context.
int HasUserRight(int right);
// The rights-table test by command: bit entry % 8 of byte entry / 8 of the rights table
// (entry 0..511); 0 outside it or without a context.
int TestRightsTable(int entry);

}  // namespace ql::winclient
