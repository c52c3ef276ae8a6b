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

/* A text of any length, in chunks cut anywhere: the program's own line rules. CR or CR LF ends
   a line, a lone LF is a character of the line, the first 0x1A ends the text, a line keeps its
   first TESSEVAR_MAX_LINE bytes, and every line comes out normalised and followed by CR LF. */

/* The most bytes tessevar_normalize_text writes for a chunk of `length` bytes: the line carried
   in from the chunks before, and three bytes for each byte of the chunk, as a short line can
   grow (" u " becomes " you "). */
#define TESSEVAR_TEXT_OUT_MAX(length) (3 * (size_t)(length) + TESSEVAR_MAX_LINE + 2)

/* One text being normalised in chunks: the unfinished line carried from one call to the next.
   The caller owns it (on the stack, in a struct of its own, in a WebAssembly module's memory);
   its fields are the library's. Texts with states of their own can be normalised at once. */
typedef struct tessevar_text {
  unsigned char line[TESSEVAR_MAX_LINE]; /* the first bytes of the unfinished line */
  unsigned short length;                 /* how many of them there are */
  unsigned char after_cr;                /* the last byte was a CR: an LF next ends no line */
  unsigned char ended;                   /* the text has met its 0x1A, or has been finished */
} tessevar_text;

/* sizeof(tessevar_text), for callers that allocate it without this header. */
size_t tessevar_text_size(void);

/* Starts a text. */
void tessevar_text_begin(tessevar_text* state);

/* Takes the next `length` bytes of the text. Writes to `out`, which must have room for
   TESSEVAR_TEXT_OUT_MAX(length) bytes and may not overlap `chunk`, every line that the chunk
   ends, and returns how many bytes it wrote. Bytes after the text's 0x1A are ignored. Over a
   whole text, the outputs of all calls and of tessevar_text_finish, joined, are the program's
   output for that text without its banner and the empty line after it. */
size_t tessevar_normalize_text(tessevar_text* state, const char* chunk, size_t length, char* out);

/* Ends the text: writes its last line, when that had no line end, to `out` (room for
   TESSEVAR_MAX_LINE + 2 bytes), and returns the bytes written (0 when there was none). Further
   chunks are ignored until tessevar_text_begin starts a new text. */
size_t tessevar_text_finish(tessevar_text* state, char* out);

/* Nonzero once the text has met its 0x1A (or has been finished): what follows is ignored, so a
   caller may stop reading. */
int tessevar_text_ended(const tessevar_text* state);

#ifdef __cplusplus
}
#endif

#endif
