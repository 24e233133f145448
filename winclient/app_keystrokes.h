// The take-over of an application that already runs: an integrated application (":INT" in
// its %WIN option) that allows one instance only is not started again; its window comes
// forward and receives the keystrokes of its APPTABLE entry in rurorera.ini (key names are
// free; each value is an application code, a comma and the keystrokes; default "%FO").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ql::winclient {

// 1 start the application normally, 0 a running instance was brought forward (the message
// buffer then holds "NOMESSAGE").
int SendAppKeystrokes(std::span<const std::uint8_t> profile, std::span<const std::uint8_t> application);

// The keystrokes of an application code in the APPTABLE section, "%FO" when none names it.
std::string AppTableKeystrokes(std::string_view applicationCode);

inline constexpr char kNoMessageMarker[] = "NOMESSAGE";

}  // namespace ql::winclient
