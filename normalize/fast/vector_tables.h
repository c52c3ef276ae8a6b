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

// The bytes that begin glyphs, each once, for a comparison with each.
struct GlyphBegins {
  int count;
  unsigned char bytes[sizeof kGlyphRules / sizeof kGlyphRules[0]];
};

constexpr GlyphBegins makeGlyphBegins() {
  GlyphBegins begins{};
  for (const GlyphRule& rule : kGlyphRules) {
    bool known = false;
    for (int k = 0; k < begins.count; ++k) {
      known = known || begins.bytes[k] == rule.first;
    }
    if (!known) {
      begins.bytes[begins.count++] = rule.first;
    }
  }
  return begins;
}

constexpr GlyphBegins kGlyphBegins = makeGlyphBegins();

constexpr bool glyphBeginsAreTheRules() {
  for (int c = 0; c < 256; ++c) {
    bool listed = false;
    for (int k = 0; k < kGlyphBegins.count; ++k) {
      listed = listed || kGlyphBegins.bytes[k] == c;
    }
    if (listed != beginsGlyph(static_cast<unsigned char>(c))) {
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

// The bytes that filterCharacters leaves as decodeGlyphs makes them (the kept set and the full
// stop, after decoding), by the bytes as they come, whose halves the vector passes have at hand
// while the decoding goes on. Each high half below 0x80 has a bit of its own, so the set is
// exact; no byte from 0x80 on is in it.
constexpr NibbleSet makeUnfilteredAfterDecoding() {
  NibbleSet set{};
  for (int c = 0; c < 128; ++c) {
    const int high = c >> 4;
    set.high[high] = static_cast<unsigned char>(1U << high);
    const unsigned char decoded = decodedByte(static_cast<unsigned char>(c));
    if (keptOrFullStop(decoded) == decoded) {
      set.low[c & 15] = static_cast<unsigned char>(set.low[c & 15] | 1U << high);
    }
  }
  return set;
}

constexpr NibbleSet kUnfilteredAfterDecoding = makeUnfilteredAfterDecoding();

// What the vector passes make of a byte before its glyph, if any, is written over it.
constexpr unsigned char decodedAndFilteredByRows(unsigned char c) {
  unsigned char decoded = c;
  for (int row = 0; row < kDecodedRows.count; ++row) {
    if (kDecodedRows.high[row] == c >> 4) {
      decoded = static_cast<unsigned char>(decoded ^ kDecodedRows.change[row][c & 15]);
    }
  }
  return inNibbleSet(kUnfilteredAfterDecoding, c) ? decoded : '.';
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

// decodeAndFilter by a table of the 128 bytes below 0x80, for the width that looks bytes up in
// two registers at once; every byte from 0x80 on becomes a full stop, as no such byte is kept.
struct DecodedBelow128 {
  alignas(64) unsigned char bytes[128];
};

constexpr DecodedBelow128 makeDecodedBelow128() {
  DecodedBelow128 table{};
  for (int c = 0; c < 128; ++c) {
    table.bytes[c] = keptOrFullStop(decodedByte(static_cast<unsigned char>(c)));
  }
  return table;
}

constexpr DecodedBelow128 kDecodedBelow128 = makeDecodedBelow128();

constexpr bool nothingFromTheTopHalfIsKept() {
  for (int c = 128; c < 256; ++c) {
    if (keptOrFullStop(decodedByte(static_cast<unsigned char>(c))) != '.') {
      return false;
    }
  }
  return true;
}

static_assert(nothingFromTheTopHalfIsKept(), "the table of 128 decodes every byte");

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

// The glyph rules by rank, for byte lookups: where several rules fit a cell, the first of them
// applies, so the vector pass ranks rule k of the list as kGlyphRuleCount - k, keeps the highest
// rank that fits, and looks the letter and the marks up by it. Rank 0 is no rule.
constexpr int kGlyphRuleCount = sizeof kGlyphRules / sizeof kGlyphRules[0];

static_assert(kGlyphRuleCount < 16, "a rank is looked up in a table of 16");

struct GlyphsByRank {
  alignas(16) unsigned char letter[16];
  // All ones where the rule's glyph has at least one, two and three marks after its letter.
  alignas(16) unsigned char marks[kMostGlyphMarks][16];
};

constexpr GlyphsByRank makeGlyphsByRank() {
  GlyphsByRank table{};
  for (int k = 0; k < kGlyphRuleCount; ++k) {
    const GlyphRule& rule = kGlyphRules[k];
    const int rank = kGlyphRuleCount - k;
    table.letter[rank] = rule.letter;
    for (int mark = 0; mark < kMostGlyphMarks; ++mark) {
      table.marks[mark][rank] = rule.marks > mark ? 0xFF : 0;
    }
  }
  return table;
}

constexpr GlyphsByRank kGlyphsByRank = makeGlyphsByRank();

// The glyph rules with no third byte, by the byte after a glyph's first: each second byte that a
// rule names has a bit of its own, which the lookups by that byte's halves give for it alone, and
// no bit for any other byte. With at most four such bytes the bit is an index into a table of 16.
constexpr int kMostGlyphSeconds = 4;

struct GlyphSeconds {
  int count;
  unsigned char bytes[kMostGlyphSeconds];
  NibbleSet bits;
  // For each byte that begins glyphs (as kGlyphBegins lists them), by the bit of the byte after
  // it: the highest rank among the rules with that first byte and no third byte that fit.
  alignas(16) unsigned char rank[kGlyphRuleCount][16];
};

constexpr int indexOf(const unsigned char* bytes, int count, int c) {
  for (int k = 0; k < count; ++k) {
    if (bytes[k] == c) {
      return k;
    }
  }
  return -1;
}

// The distinct second bytes that the rules name, at most kGlyphRuleCount, in `bytes`.
constexpr int listGlyphSeconds(unsigned char (&bytes)[kGlyphRuleCount]) {
  int count = 0;
  for (const GlyphRule& rule : kGlyphRules) {
    if (rule.second != kAnyCharacter && indexOf(bytes, count, rule.second) < 0) {
      bytes[count++] = static_cast<unsigned char>(rule.second);
    }
  }
  return count;
}

constexpr int countGlyphSeconds() {
  unsigned char bytes[kGlyphRuleCount] = {};
  return listGlyphSeconds(bytes);
}

static_assert(countGlyphSeconds() <= kMostGlyphSeconds, "a second byte's bit indexes 16 entries");

constexpr GlyphSeconds makeGlyphSeconds() {
  GlyphSeconds seconds{};
  unsigned char bytes[kGlyphRuleCount] = {};
  seconds.count = listGlyphSeconds(bytes);
  for (int k = 0; k < seconds.count && k < kMostGlyphSeconds; ++k) {
    seconds.bytes[k] = bytes[k];
  }
  for (int k = 0; k < seconds.count; ++k) {
    const unsigned char c = seconds.bytes[k];
    seconds.bits.low[c & 15] = static_cast<unsigned char>(seconds.bits.low[c & 15] | 1U << k);
    seconds.bits.high[c >> 4] = static_cast<unsigned char>(seconds.bits.high[c >> 4] | 1U << k);
  }
  for (int j = 0; j < kGlyphBegins.count; ++j) {
    for (int bit = 0; bit < 16; ++bit) {
      for (int k = 0; k < kGlyphRuleCount; ++k) {
        const GlyphRule& rule = kGlyphRules[k];
        const bool fits = rule.first == kGlyphBegins.bytes[j] && rule.third == kAnyCharacter &&
                          (rule.second == kAnyCharacter ||
                           bit == 1 << indexOf(seconds.bytes, seconds.count, rule.second));
        const auto rank = static_cast<unsigned char>(kGlyphRuleCount - k);
        if (fits && seconds.rank[j][bit] < rank) {
          seconds.rank[j][bit] = rank;
        }
      }
    }
  }
  return seconds;
}

constexpr GlyphSeconds kGlyphSeconds = makeGlyphSeconds();

constexpr unsigned char secondBit(unsigned char c) {
  return static_cast<unsigned char>(kGlyphSeconds.bits.low[c & 15] &
                                    kGlyphSeconds.bits.high[c >> 4]);
}

// The rank of the first rule that fits at a cell of `first`, `second`, `third`, as the vector
// pass works it out: the table for the rules with no third byte, then each other rule.
constexpr int rankByTables(unsigned char first, unsigned char second, unsigned char third) {
  int rank = 0;
  const int j = indexOf(kGlyphBegins.bytes, kGlyphBegins.count, first);
  if (j >= 0) {
    rank = kGlyphSeconds.rank[j][secondBit(second)];
  }
  for (int k = 0; k < kGlyphRuleCount; ++k) {
    const GlyphRule& rule = kGlyphRules[k];
    if (rule.third != kAnyCharacter && rule.first == first &&
        (rule.second == kAnyCharacter || rule.second == second) && rule.third == third) {
      rank = rank > kGlyphRuleCount - k ? rank : kGlyphRuleCount - k;
    }
  }
  return rank;
}

constexpr int rankOfFirstRule(unsigned char first, unsigned char second, unsigned char third) {
  for (int k = 0; k < kGlyphRuleCount; ++k) {
    const GlyphRule& rule = kGlyphRules[k];
    if (rule.first == first && (rule.second == kAnyCharacter || rule.second == second) &&
        (rule.third == kAnyCharacter || rule.third == third)) {
      return kGlyphRuleCount - k;
    }
  }
  return 0;
}

// The bits single out the second bytes exactly, and the tables give the first rule that fits for
// every glyph's first byte, every byte after it (each of the rules' second bytes and a byte that
// is none of them stand for all), and every byte after that (likewise).
constexpr bool glyphTablesRankTheRules() {
  for (int c = 0; c < 256; ++c) {
    const int k = indexOf(kGlyphSeconds.bytes, kGlyphSeconds.count, c);
    if (secondBit(static_cast<unsigned char>(c)) != (k < 0 ? 0 : 1 << k)) {
      return false;
    }
  }
  unsigned char seconds[kGlyphRuleCount + 1] = {};
  unsigned char thirds[kGlyphRuleCount + 1] = {};
  int secondCount = 0;
  int thirdCount = 0;
  for (const GlyphRule& rule : kGlyphRules) {
    if (rule.second != kAnyCharacter && indexOf(seconds, secondCount, rule.second) < 0) {
      seconds[secondCount++] = static_cast<unsigned char>(rule.second);
    }
    if (rule.third != kAnyCharacter && indexOf(thirds, thirdCount, rule.third) < 0) {
      thirds[thirdCount++] = static_cast<unsigned char>(rule.third);
    }
  }
  int other = 1;
  while (indexOf(seconds, secondCount, other) >= 0 || indexOf(thirds, thirdCount, other) >= 0) {
    ++other;
  }
  seconds[secondCount++] = static_cast<unsigned char>(other);
  thirds[thirdCount++] = static_cast<unsigned char>(other);
  for (int j = 0; j < kGlyphBegins.count; ++j) {
    for (int s = 0; s < secondCount; ++s) {
      for (int t = 0; t < thirdCount; ++t) {
        const unsigned char first = kGlyphBegins.bytes[j];
        if (rankByTables(first, seconds[s], thirds[t]) !=
            rankOfFirstRule(first, seconds[s], thirds[t])) {
          return false;
        }
      }
    }
  }
  return true;
}

static_assert(glyphTablesRankTheRules(), "the glyph tables rank the rules as their order does");

// The quick test of the phrase table: a position may begin a pattern when its byte, the next and
// the one after share a bucket, one of sixteen in two sets of eight. A bucket's bit is set for the
// low and the high four bits of each first, second and third byte of its patterns (every third
// byte, for a pattern of two). The test also passes some places that begin no pattern, which the
// rows' own test then turns down, and it passes fewer the fewer patterns share a bucket: each
// pair of leading bytes has one of its own, except that two-byte patterns with the same second
// byte share one, and the others of two bytes with the same first byte. The width that looks
// whole bytes up tests a fourth byte as well in the first set, which holds the longer patterns:
// " da" and "thr" begin many words that " da " and "thru" do not.
constexpr int kLeadSets = 2;

struct PatternLeads {
  NibbleSet first[kLeadSets];
  NibbleSet second[kLeadSets];
  NibbleSet third[kLeadSets];
};

constexpr void addToSet(NibbleSet& set, unsigned char c, unsigned char bit) {
  set.low[c & 15] = static_cast<unsigned char>(set.low[c & 15] | bit);
  set.high[c >> 4] = static_cast<unsigned char>(set.high[c >> 4] | bit);
}

constexpr unsigned char patternByte(const SubstitutionRule& rule, std::size_t at) {
  return static_cast<unsigned char>(rule.pattern[at]);
}

// True when two-byte patterns other than `rule` have the second byte of `rule`.
constexpr bool sharesSecondByte(const SubstitutionRule& rule) {
  for (const SubstitutionRule& other : kSubstitutionTable) {
    if (other.pattern.size() == 2 && patternByte(other, 1) == patternByte(rule, 1) &&
        patternByte(other, 0) != patternByte(rule, 0)) {
      return true;
    }
  }
  return false;
}

// What a pattern's bucket is known by: its two leading bytes, or for a two-byte pattern the byte
// it shares with others (0x100 and up for a second byte).
constexpr int bucketKey(const SubstitutionRule& rule) {
  if (rule.pattern.size() > 2) {
    return patternByte(rule, 0) << 9 | patternByte(rule, 1) | 0x20000;
  }
  return sharesSecondByte(rule) ? 0x100 | patternByte(rule, 1) : patternByte(rule, 0);
}

// Each row's bucket, from 0 to 8 * kLeadSets - 1. The keys of rows with a pattern of four bytes
// or more take the first set, in the order they first come, and the others the second. Where a
// set has more keys than buckets, a key of three-byte patterns shares the bucket of an earlier
// such key with the same third byte: together they pass only the two first bytes of either
// before that byte ("atz", "izz"), where two keys with nothing in common pass their bytes in
// every mix (" ea" for " da " and "kewl").
struct RowBuckets {
  int of[kSubstitutionRows];
};

// The third byte of every pattern of a key, or -1 where they differ or one is not three long.
constexpr int sharedThirdByte(int key) {
  int third = 0x100;
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    if (bucketKey(rule) == key) {
      if (rule.pattern.size() != 3 || (third != 0x100 && third != patternByte(rule, 2))) {
        return -1;
      }
      third = patternByte(rule, 2);
    }
  }
  return third;
}

constexpr bool keyIsLong(int key) {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    if (bucketKey(rule) == key && rule.pattern.size() >= 4) {
      return true;
    }
  }
  return false;
}

constexpr RowBuckets makeRowBuckets() {
  int keys[kSubstitutionRows] = {};
  int distinct = 0;
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const int key = bucketKey(rule);
    int k = 0;
    while (k < distinct && keys[k] != key) {
      ++k;
    }
    if (k == distinct) {
      keys[distinct++] = key;
    }
  }
  // Each key's set, and the earlier key whose bucket it shares (itself where none).
  int setOf[kSubstitutionRows] = {};
  int with[kSubstitutionRows] = {};
  int count[kLeadSets] = {};
  for (int k = 0; k < distinct; ++k) {
    setOf[k] = keyIsLong(keys[k]) ? 0 : kLeadSets - 1;
    with[k] = k;
    ++count[setOf[k]];
  }
  for (int set = 0; set < kLeadSets; ++set) {
    for (int later = 0; later < distinct && count[set] > 8; ++later) {
      const int third = sharedThirdByte(keys[later]);
      for (int earlier = 0; earlier < later && with[later] == later; ++earlier) {
        if (setOf[earlier] == set && setOf[later] == set && with[earlier] == earlier &&
            third >= 0 && sharedThirdByte(keys[earlier]) == third) {
          with[later] = earlier;
          --count[set];
        }
      }
    }
  }
  int bucketOfKey[kSubstitutionRows] = {};
  int taken[kLeadSets] = {};
  for (int k = 0; k < distinct; ++k) {
    bucketOfKey[k] = with[k] == k ? setOf[k] * 8 + taken[setOf[k]]++ : bucketOfKey[with[k]];
  }
  RowBuckets buckets{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    int k = 0;
    while (keys[k] != bucketKey(kSubstitutionTable[row])) {
      ++k;
    }
    buckets.of[row] = bucketOfKey[k];
  }
  return buckets;
}

// Each row's bucket lies among the eight of its key's set.
constexpr bool everyRowHasABucketOfItsSet(const RowBuckets& buckets) {
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const int set = keyIsLong(bucketKey(kSubstitutionTable[row])) ? 0 : kLeadSets - 1;
    if (buckets.of[row] < set * 8 || buckets.of[row] >= set * 8 + 8) {
      return false;
    }
  }
  return true;
}

constexpr RowBuckets kRowBuckets = makeRowBuckets();

static_assert(everyRowHasABucketOfItsSet(kRowBuckets), "each set's keys fit its buckets");

constexpr PatternLeads makePatternLeads() {
  PatternLeads leads{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const SubstitutionRule& rule = kSubstitutionTable[row];
    const int bucket = kRowBuckets.of[row];
    const int set = bucket / 8;
    const auto bit = static_cast<unsigned char>(1U << bucket % 8);
    addToSet(leads.first[set], patternByte(rule, 0), bit);
    addToSet(leads.second[set], patternByte(rule, 1), bit);
    if (rule.pattern.size() > 2) {
      addToSet(leads.third[set], patternByte(rule, 2), bit);
    } else {
      for (int c = 0; c < 256; ++c) {
        addToSet(leads.third[set], static_cast<unsigned char>(c), bit);
      }
    }
  }
  return leads;
}

constexpr PatternLeads kPatternLeads = makePatternLeads();

// The same buckets by whole bytes below 0x80, for the width that looks bytes up in two registers
// at once: exact for each byte where the halves' tables pass any byte whose halves each some
// pattern byte has. A byte from 0x80 on is looked up as the byte 0x80 below it, so it passes
// where that one does: no pattern holds such a byte, and the rows' own test turns it down.
struct ByteLeads {
  alignas(64) unsigned char first[kLeadSets][128];
  alignas(64) unsigned char second[kLeadSets][128];
  alignas(64) unsigned char third[kLeadSets][128];
  alignas(64) unsigned char fourth[128];  // the first set's alone: every byte for a shorter pattern
};

constexpr ByteLeads makeByteLeads() {
  ByteLeads leads{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const SubstitutionRule& rule = kSubstitutionTable[row];
    const int bucket = kRowBuckets.of[row];
    const int set = bucket / 8;
    const auto bit = static_cast<unsigned char>(1U << bucket % 8);
    const auto add = [bit](unsigned char(&table)[128], unsigned char c) {
      table[c & 127] = static_cast<unsigned char>(table[c & 127] | bit);
    };
    add(leads.first[set], patternByte(rule, 0));
    add(leads.second[set], patternByte(rule, 1));
    if (rule.pattern.size() > 2) {
      add(leads.third[set], patternByte(rule, 2));
    } else {
      for (int c = 0; c < 128; ++c) {
        add(leads.third[set], static_cast<unsigned char>(c));
      }
    }
    if (set == 0 && rule.pattern.size() > 3) {
      add(leads.fourth, patternByte(rule, 3));
    } else if (set == 0) {
      for (int c = 0; c < 128; ++c) {
        add(leads.fourth, static_cast<unsigned char>(c));
      }
    }
  }
  return leads;
}

constexpr ByteLeads kByteLeads = makeByteLeads();

// The byte tables pass no more than the halves' tables do, and so no place at the end of a line,
// like them.
constexpr bool byteLeadsWithinTheHalves() {
  for (int set = 0; set < kLeadSets; ++set) {
    for (int c = 0; c < 128; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      const auto halves = [byte](const NibbleSet& nibbles) {
        return static_cast<unsigned char>(nibbles.low[byte & 15] & nibbles.high[byte >> 4]);
      };
      if ((kByteLeads.first[set][c] & ~halves(kPatternLeads.first[set])) != 0 ||
          (kByteLeads.second[set][c] & ~halves(kPatternLeads.second[set])) != 0 ||
          (kByteLeads.third[set][c] & ~halves(kPatternLeads.third[set])) != 0) {
        return false;
      }
    }
  }
  return true;
}

static_assert(byteLeadsWithinTheHalves(), "the byte tables of the quick test refine the halves'");

// Every pattern passes where it stands, at the end of the line too, where the byte after it is
// the 0 past the end.
constexpr bool byteLeadsPassEveryPattern() {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const unsigned char after = rule.pattern.size() > 2 ? patternByte(rule, 2) : 0;
    const unsigned char fourth = rule.pattern.size() > 3 ? patternByte(rule, 3) : 0;
    bool passes = false;
    for (int set = 0; set < kLeadSets; ++set) {
      const unsigned char also = set == 0 ? kByteLeads.fourth[fourth & 127] : 0xFF;
      passes = passes || (kByteLeads.first[set][patternByte(rule, 0) & 127] &
                          kByteLeads.second[set][patternByte(rule, 1) & 127] &
                          kByteLeads.third[set][after & 127] & also) != 0;
    }
    if (!passes) {
      return false;
    }
  }
  return true;
}

static_assert(byteLeadsPassEveryPattern(), "the byte tables pass every pattern's place");

constexpr bool mayBeginPattern(unsigned char a, unsigned char b, unsigned char c) {
  bool may = false;
  for (int set = 0; set < kLeadSets; ++set) {
    const NibbleSet& first = kPatternLeads.first[set];
    const NibbleSet& second = kPatternLeads.second[set];
    const NibbleSet& third = kPatternLeads.third[set];
    may = may || (first.low[a & 15] & first.high[a >> 4] & second.low[b & 15] &
                  second.high[b >> 4] & third.low[c & 15] & third.high[c >> 4]) != 0;
  }
  return may;
}

// Every pattern passes where it stands, at the end of the line too, where the byte after a
// two-byte pattern is the 0 past the end.
constexpr bool everyPatternPassesTheQuickTest() {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const unsigned char after = rule.pattern.size() > 2 ? patternByte(rule, 2) : 0;
    if (!mayBeginPattern(patternByte(rule, 0), patternByte(rule, 1), after)) {
      return false;
    }
  }
  return true;
}

static_assert(everyPatternPassesTheQuickTest(), "the quick test passes every pattern's place");

// No pattern begins with a byte whose high four bits are 0, nor has one second: the zeros after
// a line pass no position, so neither does the line's last byte.
constexpr bool zerosPassNoPlace() {
  for (int set = 0; set < kLeadSets; ++set) {
    if (kPatternLeads.first[set].high[0] != 0 || kPatternLeads.second[set].high[0] != 0) {
      return false;
    }
  }
  return true;
}

static_assert(zerosPassNoPlace(), "the quick test passes no place at the end of a line");

}  // namespace

}  // namespace tessevar::fast
