#pragma once

// The tables of the vector passes, each derived at compile time from the rule that the plain
// stages follow, with an assert that fails where a table and its rule part. The passes look
// bytes up by their low and high four bits (a byte shuffle with a table of 16 does that for
// every byte of a register at once), so each table here is a pair of 16-byte tables, or a few.

#include <cstdint>

#include "normalize/decoded_bytes.h"
#include "normalize/glyph_rules.h"
#include "normalize/kept_set.h"
#include "normalize/substitution_table.h"

namespace tessevar::fast {

namespace {

// A set of bytes as two tables of bit masks, by low and by high four bits: a byte is in the
// set when its two entries share a bit.
struct NibbleSet {
  alignas(16) unsigned char low[16];
  alignas(16) unsigned char high[16];
};

constexpr bool inNibbleSet(const NibbleSet& set, unsigned char c) {
  return (set.low[c & 15] & set.high[c >> 4]) != 0;
}

// The bytes that filterCharacters leaves as they are: the kept set and the full stop itself.
// Each high half below 0x80 has a bit of its own, so the set is exact; no byte from 0x80 on is
// in it.
constexpr NibbleSet makeUnfiltered() {
  NibbleSet set{};
  for (int c = 0; c < 128; ++c) {
    const int high = c >> 4;
    set.high[high] = static_cast<unsigned char>(1U << high);
    if (keptOrFullStop(static_cast<unsigned char>(c)) == c) {
      set.low[c & 15] = static_cast<unsigned char>(set.low[c & 15] | 1U << high);
    }
  }
  return set;
}

constexpr NibbleSet kUnfiltered = makeUnfiltered();

constexpr bool unfilteredIsTheKeptSet() {
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (inNibbleSet(kUnfiltered, byte) != (keptOrFullStop(byte) == byte)) {
      return false;
    }
  }
  return true;
}

static_assert(unfilteredIsTheKeptSet(), "the vector filter keeps exactly the kept set");

// The bytes that begin glyphs, exact in the same way.
constexpr NibbleSet makeGlyphBegins() {
  NibbleSet set{};
  for (int c = 0; c < 128; ++c) {
    const int high = c >> 4;
    set.high[high] = static_cast<unsigned char>(1U << high);
    if (beginsGlyph(static_cast<unsigned char>(c))) {
      set.low[c & 15] = static_cast<unsigned char>(set.low[c & 15] | 1U << high);
    }
  }
  return set;
}

constexpr NibbleSet kGlyphBegins = makeGlyphBegins();

constexpr bool glyphBeginsAreTheRules() {
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (inNibbleSet(kGlyphBegins, byte) != beginsGlyph(byte)) {
      return false;
    }
  }
  return true;
}

static_assert(glyphBeginsAreTheRules(),
              "the vector test finds exactly the bytes glyphs begin with");

// decodedByte as a change to the byte: for each high half in which some byte changes, the value
// to add by exclusive or, by the low four bits.
constexpr int kMostDecodedRows = 16;

struct DecodedRows {
  int count;
  unsigned char high[kMostDecodedRows];
  alignas(16) unsigned char change[kMostDecodedRows][16];
};

constexpr DecodedRows makeDecodedRows() {
  DecodedRows rows{};
  for (int high = 0; high < 16; ++high) {
    bool changes = false;
    for (int low = 0; low < 16; ++low) {
      const auto c = static_cast<unsigned char>(high << 4 | low);
      changes = changes || decodedByte(c) != c;
    }
    if (!changes) {
      continue;
    }
    rows.high[rows.count] = static_cast<unsigned char>(high);
    for (int low = 0; low < 16; ++low) {
      const auto c = static_cast<unsigned char>(high << 4 | low);
      rows.change[rows.count][low] = static_cast<unsigned char>(decodedByte(c) ^ c);
    }
    ++rows.count;
  }
  return rows;
}

constexpr DecodedRows kDecodedRows = makeDecodedRows();

// What the vector passes make of a byte before its glyph, if any, is written over it.
constexpr unsigned char decodedAndFilteredByRows(unsigned char c) {
  unsigned char decoded = c;
  for (int row = 0; row < kDecodedRows.count; ++row) {
    if (kDecodedRows.high[row] == c >> 4) {
      decoded = static_cast<unsigned char>(decoded ^ kDecodedRows.change[row][c & 15]);
    }
  }
  return inNibbleSet(kUnfiltered, decoded) ? decoded : '.';
}

constexpr bool rowsDecodeEveryByte() {
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (decodedAndFilteredByRows(byte) != keptOrFullStop(decodedByte(byte))) {
      return false;
    }
  }
  return true;
}

static_assert(rowsDecodeEveryByte(), "the decode rows and the filter give decodeAndFilter");

// The glyphs are settled with three masks: the places followed by at least one, two and three
// marks.
constexpr int kMostGlyphMarks = 3;

constexpr bool glyphsFitTheMasks() {
  for (const GlyphRule& rule : kGlyphRules) {
    if (rule.marks < 0 || rule.marks > kMostGlyphMarks ||
        keptOrFullStop(rule.letter) != rule.letter) {
      return false;
    }
  }
  return true;
}

static_assert(glyphsFitTheMasks(), "every glyph has at most three marks and a kept letter");

// The quick test of the phrase table: a position may begin a pattern when its byte and the next
// share a bucket. The patterns are put in buckets by their second byte, sixteen in two sets of
// eight; a bucket's bit is set for the low and the high four bits of each first and each second
// byte in it, so the test also passes some pairs that begin no pattern, which the rows' own test
// then turns down.
constexpr int kLeadSets = 2;

struct PatternLeads {
  NibbleSet first[kLeadSets];
  NibbleSet second[kLeadSets];
};

constexpr void addToSet(NibbleSet& set, unsigned char c, unsigned char bit) {
  set.low[c & 15] = static_cast<unsigned char>(set.low[c & 15] | bit);
  set.high[c >> 4] = static_cast<unsigned char>(set.high[c >> 4] | bit);
}

constexpr PatternLeads makePatternLeads() {
  PatternLeads leads{};
  unsigned char seconds[kSubstitutionRows] = {};
  int distinct = 0;
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const auto a = static_cast<unsigned char>(rule.pattern[0]);
    const auto b = static_cast<unsigned char>(rule.pattern[1]);
    int bucket = 0;
    while (bucket < distinct && seconds[bucket] != b) {
      ++bucket;
    }
    if (bucket == distinct) {
      seconds[distinct++] = b;
    }
    bucket %= 8 * kLeadSets;
    const auto bit = static_cast<unsigned char>(1U << bucket % 8);
    addToSet(leads.first[bucket / 8], a, bit);
    addToSet(leads.second[bucket / 8], b, bit);
  }
  return leads;
}

constexpr PatternLeads kPatternLeads = makePatternLeads();

constexpr bool mayBeginPattern(unsigned char a, unsigned char b) {
  bool may = false;
  for (int set = 0; set < kLeadSets; ++set) {
    const NibbleSet& first = kPatternLeads.first[set];
    const NibbleSet& second = kPatternLeads.second[set];
    may = may ||
          (first.low[a & 15] & first.high[a >> 4] & second.low[b & 15] & second.high[b >> 4]) != 0;
  }
  return may;
}

constexpr bool everyPatternPassesTheQuickTest() {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    if (!mayBeginPattern(static_cast<unsigned char>(rule.pattern[0]),
                         static_cast<unsigned char>(rule.pattern[1]))) {
      return false;
    }
  }
  return true;
}

static_assert(everyPatternPassesTheQuickTest(), "the quick test passes every pattern's place");

}  // namespace

}  // namespace tessevar::fast
