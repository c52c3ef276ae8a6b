// Normalises a few lines through the C++ interface and prints them, one a line.
#include <tessevar/normalize/stages.h>

#include <cstdio>

int main() {
  const char* lines[] = {"H3Y D00D, |-|0W R U?", "u r s0 k3wl!!!", "7HRU 7H3 5K00L"};
  for (const char* text : lines) {
    tessevar::LineBuffer line;
    line.assign(text);
    tessevar::normalizeLine(line);
    std::printf("%.*s\n", static_cast<int>(line.length()), line.text().data());
  }
  return 0;
}
