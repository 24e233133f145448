// The previewer's scroll-bar arithmetic: the scroll range is an estimate from the text length,
// the lines per page and a running mean of bytes per line. Done in 32 bits (and more) and cut
// to the scroll bar's 16-bit range, so no text length or window size can overflow it.
#pragma once

#include <cstdint>

namespace ql::previewer {

inline constexpr int kMaxPageLines = 100;
inline constexpr int kDefaultLineLength = 60;  // bytes per line until the first sample

// Lines that fit a view, kept to 1..100 whatever the height.
std::int16_t ClampLinesPerPage(long lines);
// text length / lines per page / mean line length (60 while there is no mean), 0..32767.
std::int16_t ScrollMaximumFor(std::uint32_t textLength, int linesPerPage, int meanLineLength);
// The same place on a scroll bar of a new range: position x 100 / old maximum x new / 100.
std::int16_t RescaledScrollPosition(int position, int oldMaximum, int newMaximum);
// The scroll position of a byte offset into the text: offset x 100 / length x maximum / 100.
std::int16_t ScrollPositionOf(long long offset, std::uint32_t textLength, int maximum);
// A running mean of line lengths with one more sample.
std::int16_t NextMeanLineLength(int mean, std::int32_t samples, std::uint32_t lineBytes);

}  // namespace ql::previewer
