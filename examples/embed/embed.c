/* Normalises a few lines through the C entry point and prints them, one a line. */
#include <stdio.h>
#include <string.h>
#include <tessevar/normalize/tessevar.h>

int main(void) {
  const char* lines[] = {"H3Y D00D, |-|0W R U?", "u r s0 k3wl!!!", "7HRU 7H3 5K00L"};
  char out[TESSEVAR_MAX_LINE];
  for (size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
    const size_t length = tessevar_normalize_line(lines[i], strlen(lines[i]), out);
    printf("%.*s\n", (int)length, out);
  }
  return 0;
}
