/*
 * Stateless integer arithmetic for an estimated scroll range and for positions within it. Products
 * are formed in 64 bits, a zero length or old maximum counts as 1, and nearly all results are cut
 * to 0..32767.
 */
#include "previewer/scroll_arithmetic.h"

#include <algorithm>

namespace ql::previewer {

namespace {

std::int16_t Clamp16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, 0, 32767)); }

}  // namespace

std::int16_t ClampLinesPerPage(long lines) {
  return static_cast<std::int16_t>(std::clamp<long>(lines, 1, kMaxPageLines));
}

std::int16_t ScrollMaximumFor(std::uint32_t textLength, int linesPerPage, int meanLineLength) {
  const long long lines = std::max(1, linesPerPage);
  const long long mean = meanLineLength > 0 ? meanLineLength : kDefaultLineLength;
  return Clamp16(static_cast<long long>(textLength) / lines / mean);
}

// The percentage is truncated before it is scaled: 50 of 200 is 25, which on a range of 80 gives
// 20, but 1 of 200 becomes 0.
std::int16_t RescaledScrollPosition(int position, int oldMaximum, int newMaximum) {
  const long long old = oldMaximum != 0 ? oldMaximum : 1;
  return Clamp16(static_cast<long long>(position) * 100 / old * newMaximum / 100);
}

std::int16_t ScrollPositionOf(long long offset, std::uint32_t textLength, int maximum) {
  const long long length = textLength != 0 ? textLength : 1;
  return Clamp16(std::max(0LL, offset) * 100 / length * maximum / 100);
}

// With 0 samples the old mean has no weight.
std::int16_t NextMeanLineLength(int mean, std::int32_t samples, std::uint32_t lineBytes) {
  return Clamp16((static_cast<long long>(lineBytes) + static_cast<long long>(mean) * samples) /
                 (static_cast<long long>(samples) + 1));
}

}  // namespace ql::previewer
