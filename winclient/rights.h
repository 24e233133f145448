// The user's rights as the Windows client tests them: the rights set of session item 6 (right
// n is bit n % 8 of byte n / 8) and the rights table of item 7 (16 entries of 4 bytes: byte k
// of entry e says, by its bit s % 8 for program state s = 8e.., whether the state allows use
// k: 0 lists and moving, 1 adding, 2 changing, 3 deleting).
#pragma once

namespace ql::winclient {

// Non-zero when the signed-on user holds right n (0..127); 0 without a context.
int HasUserRight(int right);
// The mask ANDed with byte (byteIndex + 4 x row) of the rights table; 0 outside the table or
// without a context.
int TestRightsTable(int byteIndex, int row, int mask);

}  // namespace ql::winclient
