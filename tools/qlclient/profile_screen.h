// The host's profile screen: the fields of a profile in rows on the main screen, their
// handlers bound to the client's profile-screen handlers, the add command that stores what
// was entered, and the comment editor on a stored document.
#pragma once

#include <cstdint>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::qlclient {

// The handler ids of the host's screens.
inline constexpr int kNumberHandler = 1;
inline constexpr int kDefaultHandler = 2;
inline constexpr int kVersionHandler = 3;
inline constexpr int kOsTypeHandler = 4;
inline constexpr int kTodayHandler = 5;
inline constexpr int kCodeHandler = 6;
inline constexpr int kSecurityHandler = 7;
inline constexpr int kStatusHandler = 8;

// CallFieldHandler of the host: its ids, and the launch screen's 148 and 149.
int CallHostFieldHandler(winclient::TextWindow* window, winclient::FieldNode* field, char* value, int operation);

// Command 145: a new profile entered on the main screen and, when accepted, added to
// PROFILES. Writes "qlclient stored N" and a "qlclient field F=VALUE" line per field shown.
void AddProfileOnScreen(winclient::TextWindow* main);

// The comment editor on a stored document's comment: "qlclient comment TEXT" with what was
// read, then "qlclient comment stored N" (characters) or "qlclient comment left".
void EditCommentOf(std::uint32_t document);

}  // namespace ql::qlclient
