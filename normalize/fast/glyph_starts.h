#pragma once

// The places where glyphs begin in a chunk of a line, from bit masks of its positions. Internal
// to each file that includes it, like the passes that use it.

namespace tessevar::fast {

namespace {

// A glyph begins where a bar or backslash (`glyphs`) lies under no mark of a glyph before it;
// `one`, `two` and `three` hold the places whose glyph would have at least one, two and three
// marks after it, and `spill` the marks that reach into the chunk from the one before. Each
// cell depends only on the three before it, so guessing every bar and backslash to begin a
// glyph and correcting the guess settles, from the first byte on, in at most one round a byte.
// Returns where glyphs begin, and leaves in `marked` the cells their marks cover, those past
// the chunk included as far as Mask holds them.
template <class Mask>
Mask settleGlyphs(Mask glyphs, Mask one, Mask two, Mask three, Mask spill, Mask& marked) {
  Mask starts = glyphs & ~spill;
  for (;;) {
    marked = spill | (starts & one) << 1 | (starts & two) << 2 | (starts & three) << 3;
    const Mask settled = glyphs & ~marked;
    if (settled == starts) {
      return starts;
    }
    starts = settled;
  }
}

}  // namespace

}  // namespace tessevar::fast
