/*
 * Reads the fixture text into a Bindery, one line at a time. Each line is split into words and the
 * first word picks the branch that stores it; names are upper-cased on the way in, since the
 * lookups compare exactly. A property is attached to an object already read, so its object line
 * must come earlier. The first line that does not read ends the whole read with its number and
 * text in the error.
 */
#include "tools/qlfileserver/bindery_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/net/client_links.h"
#include "platform/net/login_cipher.h"

namespace ql::tools {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one byte, high half first: "0a1F" gives 0x0A, 0x1F. Empty text succeeds with no
// bytes; after a failure `out` may hold the bytes read so far.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

// Base 0 lets the prefix choose: "10" is 10 and "0x10" is 16. The end test refuses trailing
// characters, as in "12x".
bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

}  // namespace

BinderyProperty* BinderyObject::Find(const std::string& property) {
  for (BinderyProperty& p : properties)
    if (p.name == property) return &p;
  return nullptr;
}

// The pointer points into `objects` and holds only until that vector grows.
BinderyObject* Bindery::Find(const std::string& name, std::uint16_t type) {
  for (BinderyObject& o : objects)
    if (o.name == name && o.type == type) return &o;
  return nullptr;
}

std::optional<Bindery> ReadBindery(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  Bindery bindery;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    const auto bad = [&] {
      error = "line " + std::to_string(number) + ": " + line;
      return std::nullopt;
    };
    long type = 0;
    if (w[0] == "server" && w.size() >= 2) {
      bindery.serverName = net::UpperCase(w[1]);
      if (w.size() >= 3 && std::sscanf(w[2].c_str(), "%d.%d", &bindery.major, &bindery.minor) != 2) return bad();
    } else if (w[0] == "volume" && w.size() == 3) {
      bindery.volumes[net::UpperCase(w[1])] = w[2];
    } else if (w[0] == "object" && w.size() >= 4 && ParseNumber(w[2], type)) {
      BinderyObject object;
      object.name = net::UpperCase(w[1]);
      object.type = static_cast<std::uint16_t>(type);
      std::vector<std::uint8_t> id;
      if (!ParseHex(w[3], id) || id.size() != 4) return bad();
      std::copy(id.begin(), id.end(), object.id.begin());
      for (std::size_t i = 4; i < w.size(); ++i) {
        long code = 0;
        if (w[i].starts_with("refuse-first=")) {
          // The prefix is 13 characters long. Putting "0x" before the rest makes it read as hex,
          // and "0x" alone is refused because the parse stops at the x.
          if (!ParseNumber("0x" + w[i].substr(13), code)) return bad();
          object.refuseFirst = static_cast<std::uint8_t>(code);
        } else {
          const auto& secret = w[i];
          // The hash takes the object's ID as input, so the ID has to be parsed before this.
          net::HashLoginPassword(std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()),
                                 object.id.data(), object.passwordHash.data());
          object.hasPassword = true;
        }
      }
      bindery.objects.push_back(object);
    } else if (w[0] == "property" && w.size() >= 6 && ParseNumber(w[2], type)) {
      BinderyObject* object = bindery.Find(net::UpperCase(w[1]), static_cast<std::uint16_t>(type));
      long flags = 0, security = 0;
      if (object == nullptr || !ParseNumber(w[4], flags) || !ParseNumber(w[5], security)) return bad();
      BinderyProperty property;
      property.name = net::UpperCase(w[3]);
      property.flags = static_cast<std::uint8_t>(flags);
      property.security = static_cast<std::uint8_t>(security);
      // One zeroed segment exists before any data, so a property line without hex words still has
      // 128 zero bytes.
      property.segments.emplace_back();
      for (std::size_t i = 6; i < w.size(); ++i) {
        long offset = 0;
        std::string hex = w[i];
        if (hex.starts_with("@")) {
          // "@4=0102" sets bytes 4 and 5. A word without "@" starts at offset 0, and later words
          // overwrite earlier ones.
          const auto equals = hex.find('=');
          if (equals == std::string::npos || !ParseNumber(hex.substr(1, equals - 1), offset)) return bad();
          hex = hex.substr(equals + 1);
        }
        std::vector<std::uint8_t> bytes;
        // The sum is unsigned, so a negative offset must be refused first. Two bytes at 126 fit;
        // at 127 they do not.
        if (!ParseHex(hex, bytes) || offset < 0 || offset + bytes.size() > 128) return bad();
        std::copy(bytes.begin(), bytes.end(), property.segments[0].begin() + offset);
      }
      object->properties.push_back(property);
    } else {
      return bad();
    }
  }
  return bindery;
}

}  // namespace ql::tools
