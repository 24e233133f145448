/*
 * Takes a connection string apart into server, path, database id and transport slot, without
 * opening anything. ParseConnectionString cuts at the last colon and lets TransportSlotOfName
 * decide which form the string has; what is left is then cut from the right too. A slot is an
 * index into both tables below, and TransportTypeOfSlot maps it to the connection type.
 */
#include "core/connection_string.h"

#include <array>
#include <vector>

#include "core/char_case.h"

namespace ql::core {
namespace {

constexpr std::array<std::string_view, 5> kTransportNames{"FIL", "CVB", "DEC", "IN", "NP"};
// Parallel to kTransportNames, so both must change together. The types do not follow the slots:
// DEC is slot 2 but type 4.
constexpr std::array<int, 5> kTransportTypes{1, 2, 4, 3, 7};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

}  // namespace

int TransportTypeOfSlot(int slot) {
  return slot >= 0 && slot < static_cast<int>(kTransportTypes.size()) ? kTransportTypes[slot] : 0;
}

int TransportSlotOfName(std::string_view name) {
  for (std::size_t i = 0; i < kTransportNames.size(); ++i)
    if (kTransportNames[i] == name) return static_cast<int>(i);
  return -1;
}

std::optional<ConnectionTarget> ParseConnectionString(std::string_view text) {
  if (text.size() > kMaxConnectString) return std::nullopt;
  ConnectionTarget target;
  const std::size_t last = text.rfind(':');
  if (last == std::string_view::npos) {
    target.databaseId = Upper(text);
  } else {
    const std::string lastField = Upper(text.substr(last + 1));
    target.transportSlot = TransportSlotOfName(lastField);
    // A transport name wins over an id: "X:FIL" is database X over FIL, not database FIL in
    // directory X.
    if (target.transportSlot < 0) {
      target.server = std::string(text.substr(0, last));
      target.databaseId = lastField;
    } else {
      // Named transport: the id before it, then path and server from the right.
      std::string_view rest = text.substr(0, last);
      const std::size_t idColon = rest.rfind(':');
      target.databaseId = Upper(idColon == std::string_view::npos ? rest : rest.substr(idColon + 1));
      if (idColon != std::string_view::npos) {
        rest = rest.substr(0, idColon);
        const std::size_t pathColon = rest.rfind(':');
        if (pathColon == std::string_view::npos) {
          target.server = std::string(rest);
        } else {
          target.server = std::string(rest.substr(0, pathColon));
          target.path = std::string(rest.substr(pathColon + 1));
        }
      }
    }
  }
  if (target.databaseId.size() > kMaxDatabaseId) return std::nullopt;
  return target;
}

}  // namespace ql::core
