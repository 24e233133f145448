// Values of a screen's fields as text and back. A field's picture has one underscore for
// every place a character may be typed; numbers are fitted to it right-aligned, dates are
// shown through the date picture in force (core::FormatDateValue), and amounts are held as a text
// of hundredths that is shown with the decimal character of the amount picture (string 3612:
// the character two places before its last underscore) before the last two digits.
#pragma once

#include <cstdint>
#include <string>

namespace ql::winclient {

struct FieldNode;

inline constexpr int kFormattedWidth = 15;

// The amount picture: string 3612 up to its last underscore, at most its last eight
// characters. Its decimal character, 0 when it has none.
std::string AmountPicture();
char AmountSeparator();

// The underscores of a picture.
int CountPlaceholders(const std::string& picture);
// Right-aligned to the picture's underscores, padded with zeros.
std::string ZeroFillText(const std::string& picture, std::string text);
// Right-aligned to the picture's underscores with leading zeros shown as blanks (a value of
// zeros keeps a final 0); when the picture's third character from the end is the decimal
// character, the last three places are zero-filled.
std::string FormatNumberPicture(const std::string& picture, std::string text);

// The places of a date's editing picture: 12, or more for the longest date the picture in
// force writes (its month names are whole).
int DatePlaces();

// A record value (little-endian bytes) as text of at most 15 characters (more when the
// picture is longer): numbers by their type letter ("%lu" lower-case, "%d" 2-byte upper-case,
// "%ld" otherwise) fitted to the node's picture ('Z' zero-filled), dates in the date picture.
// Text fields give nothing. Answers the length written (out cleared first).
int FormatFieldValue(const FieldNode* node, const char* value, char* out, int outSize);
// The hook form, for the formatting of the library (the template language): a dictionary
// field's number as it is ('Z' zero-filled to the field's mask), a date in the date picture.
int FormatFieldValue(int field, const char* value, char* out, int outSize);

// Text typed into a field back into its record bytes: a date through the date parser,
// numbers as signed (upper-case type) or unsigned decimals. Answers 0, or the date parser's -1 (invalid) or -2 ("*" in the year).
int ParseFieldText(const FieldNode* node, char* value, const std::string& text);

// The amount rules applied when the user leaves an amount field: the typed text becomes
// hundredths digits. Answers 0, 733 (seven or more digits without the decimal character) or
// 736 (a second decimal character); on an error the text is emptied.
int NormaliseAmountText(std::string& text);
// Hundredths digits shown with the decimal character before the last two.
std::string ShowAmountText(std::string digits);

}  // namespace ql::winclient
