// The texts of the run-time error numbers that the socket library and the DECnet library leave
// behind (the C library's numbers below 35, the socket numbers from 35 on), as the transports
// put them into their error texts.
#pragma once

#include <string>

namespace ql::dos {

// "Error N" for a number the table does not hold; "" for 0.
std::string NetErrorText(int number);

}  // namespace ql::dos
