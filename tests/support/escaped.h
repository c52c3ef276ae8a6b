#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tessevar::testing {

// Bytes as a readable C-style literal, so that a failing row shows CR, LF, Ctrl-Z and every
// byte outside printable ASCII for what it is.
inline std::string escaped(std::string_view bytes) {
  std::string shown = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\' || b == '"') {
      shown += '\\';
      shown += c;
    } else if (b == '\r') {
      shown += "\\r";
    } else if (b == '\n') {
      shown += "\\n";
    } else if (b >= 0x20 && b < 0x7F) {
      shown += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    }
  }
  return shown + "\"";
}

}  // namespace tessevar::testing
