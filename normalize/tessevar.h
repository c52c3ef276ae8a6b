/* The normaliser for C programs and other languages' foreign-function interfaces. */
#ifndef TESSEVAR_H
#define TESSEVAR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most bytes of a line, in and out. */
#define TESSEVAR_MAX_LINE 255

/* Turns one line of leetspeak into plain lower-case text. Reads the first TESSEVAR_MAX_LINE
   of the `length` bytes at `text` (a line holds no more; the rest is ignored), writes the
   result to `out`, which must have room for TESSEVAR_MAX_LINE bytes, and returns its length.
   No terminating NUL is written. `text` and `out` may be the same buffer. */
size_t tessevar_normalize_line(const char* text, size_t length, char* out);

#ifdef __cplusplus
}
#endif

#endif
