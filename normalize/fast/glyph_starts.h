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
// the chunk included as far as Mask holds them. The first two rounds are taken whatever they
// find, as most chunks settle in one or two; the test after each further round then almost
// always finds the chunk settled, where a test after each round would guess wrong on every
// chunk that takes two.
template <class Mask>
Mask settleGlyphs(Mask glyphs, Mask one, Mask two, Mask three, Mask spill, Mask& marked) {
  const auto marksOf = [&](Mask starts) {
    return spill | (starts & one) << 1 | (starts & two) << 2 | (starts & three) << 3;
  };
  Mask starts = glyphs & ~marksOf(glyphs & ~spill);
  marked = marksOf(starts);
  for (Mask settled = glyphs & ~marked; settled != starts; settled = glyphs & ~marked) {
    starts = settled;
    marked = marksOf(starts);
  }
  return starts;
}

}  // namespace

}  // namespace tessevar::fast
