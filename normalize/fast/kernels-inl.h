// The vector passes, written once over Highway's operations, which take their width from the
// descriptor. Each width_*.cpp includes this file once and is built with the instructions of its
// width alone, so that Highway's static target is that width and all that is defined here lands
// in the target's own namespace (tessevar::N_SSSE3, N_AVX2, N_AVX3, N_AVX3_DL, N_NEON) with
// internal linkage. No function built here can then stand in for a copy that another width or
// the rest of the program calls. No include guard: the file is meant to be built once per width.

#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

#include "normalize/fast/glyph_starts.h"
#include "normalize/fast/kernels.h"
#include "normalize/fast/letter_runs.h"
#include "normalize/fast/vector_tables.h"
#include "normalize/glyph_rules.h"
#include "normalize/stages.h"

// The masks of lanes travel as the bits that StoreMaskBits writes, read as one word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane i is bit i of the word");

HWY_BEFORE_NAMESPACE();
namespace tessevar::HWY_NAMESPACE {

namespace {

namespace hn = hwy::HWY_NAMESPACE;

using fast::kPatternLeads;
using fast::kRoom;
using fast::kWidestVector;
using fast::NibbleSet;
using fast::PositionBits;

using D = hn::ScalableTag<std::uint8_t>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using Bits = std::uint64_t;

constexpr int kLanes = static_cast<int>(hn::MaxLanes(D()));
static_assert(kLanes <= kWidestVector && 64 % kLanes == 0, "a word of bits holds whole registers");

Bits bitsOf(M mask) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(D(), mask, bytes);
  Bits bits;
  std::memcpy(&bits, bytes, sizeof bits);
  return bits;
}

M maskOf(Bits bits) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, &bits, sizeof bytes);
  return hn::LoadMaskBits(D(), bytes);
}

// The first `count` lanes, for a count from 0 to 64.
Bits lanesBelow(int count) {
  return count >= 64 ? ~Bits{0} : count <= 0 ? 0 : (Bits{1} << count) - 1;
}

V bytes(int c) {
  return hn::Set(D(), static_cast<std::uint8_t>(c));
}

M equal(V v, int c) {
  return hn::Eq(v, bytes(c));
}

// The bytes of v from `low` to low + count - 1.
M inRange(V v, int low, int count) {
  const V offset = hn::Sub(v, bytes(low));
  return hn::Eq(hn::Min(offset, bytes(count - 1)), offset);
}

// A table of 16 looked up by each byte of `index` (0 to 15), in every 16-byte block.
V lookUp(const unsigned char (&table)[16], V index) {
  return hn::TableLookupBytes(hn::LoadDup128(D(), table), index);
}

#if HWY_TARGET == HWY_AVX3_DL
// The bytes of two registers, `low` and `high` after it, picked by the low seven bits of each
// byte of `picks`: one instruction with VBMI (vpermt2b). Highway 1.0.3 has no operation for it,
// as its byte look-ups stay within blocks of 16 bytes.
V pickFromTwo(V low, V picks, V high) {
  return V{_mm512_permutex2var_epi8(low.raw, picks.raw, high.raw)};
}

// A table of 128 bytes looked up by the low seven bits of each byte of `index`.
V lookUp128(const unsigned char (&table)[128], V index) {
  const D d;
  return pickFromTwo(hn::Load(d, table), index, hn::Load(d, table + 64));
}

// decodeGlyphs and filterCharacters for every byte that begins no glyph, by one look-up of the
// bytes below 0x80; the others become full stops. The bytes that begin glyphs are written over
// with their glyphs afterwards.
V decodeAndFilter(V v) {
  const hn::RebindToSigned<D> di;
  const M topHalf = hn::RebindMask(D(), hn::Lt(hn::BitCast(di, v), hn::Zero(di)));
  return hn::IfThenElse(topHalf, bytes('.'), lookUp128(fast::kDecodedBelow128.bytes, v));
}
#else
// Not zero where the byte is in `set`. The width with VBMI looks whole bytes up instead.
V inSet(const NibbleSet& set, V v) {
  return hn::And(lookUp(set.low, hn::And(v, bytes(15))), lookUp(set.high, hn::ShiftRight<4>(v)));
}

// decodeGlyphs and filterCharacters for every byte that begins no glyph, from the decode rows
// and the kept set after decoding. The bytes that begin glyphs come out as full stops here and are
// written over with their glyphs afterwards.
V decodeAndFilter(V v) {
  const V low = hn::And(v, bytes(15));
  const V high = hn::ShiftRight<4>(v);
  V decoded = v;
#pragma GCC unroll 16
  for (int row = 0; row < fast::kDecodedRows.count; ++row) {
    const V change = lookUp(fast::kDecodedRows.change[row], low);
    decoded =
        hn::Xor(decoded, hn::IfThenElseZero(equal(high, fast::kDecodedRows.high[row]), change));
  }
  const V kept = hn::And(lookUp(fast::kUnfilteredAfterDecoding.low, low),
                         lookUp(fast::kUnfilteredAfterDecoding.high, high));
  return hn::IfThenElse(hn::Eq(kept, hn::Zero(D())), bytes('.'), decoded);
}
#endif

// The glyphs in the chunk `v` of the line as it came, written over `out`, its decoded chunk.
// `next` and `after` are the line one and two bytes on, as it came: a glyph is read from cells
// that are not decoded yet and that no earlier glyph reached. A glyph's first byte under the
// marks of an earlier glyph is a mark itself; marks that reach past the chunk come in and go
// out through `spill` (bit 0 for the chunk's first byte). The rules are tried in their order,
// each where no rule before it fitted.
V writeGlyphs(V v, V next, V after, V out, Bits& spill) {
  M begins = equal(v, fast::kGlyphBegins.bytes[0]);
#pragma GCC unroll 16
  for (int k = 1; k < fast::kGlyphBegins.count; ++k) {
    begins = hn::Or(begins, equal(v, fast::kGlyphBegins.bytes[k]));
  }
  const Bits glyphs = bitsOf(begins);
  if ((glyphs | spill) == 0) {
    return out;
  }
  // The rank of the first rule that fits each cell, as the highest rank among those that fit:
  // for the rules with no third byte, looked up by the glyph's first byte and the bit of the
  // byte after it; the others, few, one at a time.
  const V second = hn::And(lookUp(fast::kGlyphSeconds.bits.low, hn::And(next, bytes(15))),
                           lookUp(fast::kGlyphSeconds.bits.high, hn::ShiftRight<4>(next)));
  V rank = hn::Zero(D());
#pragma GCC unroll 16
  for (int j = 0; j < fast::kGlyphBegins.count; ++j) {
    rank = hn::IfThenElse(equal(v, fast::kGlyphBegins.bytes[j]),
                          lookUp(fast::kGlyphSeconds.rank[j], second), rank);
  }
#pragma GCC unroll 16
  for (int k = 0; k < fast::kGlyphRuleCount; ++k) {
    const GlyphRule& rule = kGlyphRules[k];
    if (rule.third == kAnyCharacter) {
      continue;
    }
    M fits = hn::And(equal(v, rule.first), equal(after, rule.third));
    if (rule.second != kAnyCharacter) {
      fits = hn::And(fits, equal(next, rule.second));
    }
    rank = hn::Max(rank, hn::IfThenElseZero(fits, bytes(fast::kGlyphRuleCount - k)));
  }
  const V letter = lookUp(fast::kGlyphsByRank.letter, rank);
  const M one = hn::MaskFromVec(lookUp(fast::kGlyphsByRank.marks[0], rank));
  const M two = hn::MaskFromVec(lookUp(fast::kGlyphsByRank.marks[1], rank));
  const M three = hn::MaskFromVec(lookUp(fast::kGlyphsByRank.marks[2], rank));
  static_assert(fast::kMostGlyphMarks == 3, "one mask for each mark a glyph can have");
  const Bits oneBits = bitsOf(one);
  const Bits twoBits = bitsOf(two);
  const Bits threeBits = bitsOf(three);
  Bits marked = 0;
  const Bits starts = fast::settleGlyphs(glyphs, oneBits, twoBits, threeBits, spill, marked);
  spill = (starts & oneBits) >> (kLanes - 1) | (starts & twoBits) >> (kLanes - 2) |
          (starts & threeBits) >> (kLanes - 3);
  out = hn::IfThenElse(maskOf(starts), letter, out);
  return hn::IfThenElse(maskOf(marked & lanesBelow(kLanes)), bytes(kMark), out);
}

#if HWY_CAP_GE512
// AVX-512 packs the bytes of a register by instructions: one with VBMI2, and 16 bytes at a time
// as words of four without it.
int closeUp(const unsigned char* cells, Bits kept, unsigned char* out) {
  const D d;
  return static_cast<int>(hn::CompressStore(hn::Load(d, cells), maskOf(kept), d, out));
}
#else
// For each set of kept bytes among eight, the positions of those bytes in order, and how many.
// Highway's own packing of bytes (CompressStore) builds a table like it on the stack at every call
// where the processor has no instruction for it, and the close-up took twice as long with it in
// registers of 128 and 256 bits.
struct ClosedUp {
  alignas(8) unsigned char order[256][8];
  unsigned char count[256];
};

constexpr ClosedUp makeClosedUp() {
  ClosedUp table{};
  for (int keep = 0; keep < 256; ++keep) {
    int count = 0;
    for (int k = 0; k < 8; ++k) {
      if ((keep >> k & 1) != 0) {
        table.order[keep][count++] = static_cast<unsigned char>(k);
      }
    }
    table.count[keep] = static_cast<unsigned char>(count);
  }
  return table;
}

constexpr ClosedUp kClosedUp = makeClosedUp();

// The bytes of one register of `cells` whose bits are set in `kept`, closed up at `out`, eight
// at a time by a byte shuffle from kClosedUp. Writes whole groups of eight; returns how many
// bytes count.
int closeUp(const unsigned char* cells, Bits kept, unsigned char* out) {
  const hn::CappedTag<std::uint8_t, 8> d8;
  int length = 0;
  for (int group = 0; group < kLanes; group += 8) {
    const auto keep = static_cast<unsigned>(kept >> group & 0xFF);
    const auto order = hn::Load(d8, kClosedUp.order[keep]);
    hn::StoreU(hn::TableLookupBytes(hn::LoadU(d8, cells + group), order), d8, out + length);
    length += kClosedUp.count[keep];
  }
  return length;
}

#endif

// The register of `cells` at `at` with its bytes in `kept` closed up at `out`, which has room for
// a whole register. Returns how many bytes count. With VBMI2 the packing costs less than a test
// for a register that keeps every byte, which goes either way from one register to the next.
int keepRegister(const unsigned char* cells, int at, Bits kept, unsigned char* out) {
  const D d;
  if (HWY_TARGET != HWY_AVX3_DL && kept == lanesBelow(kLanes)) {
    hn::StoreU(hn::Load(d, cells + at), d, out);
    return kLanes;
  }
  return closeUp(cells + at, kept, out);
}

// keepRegister for a register whose whole stores at `out` could reach past the line's cells:
// only the bytes that count are written there.
int keepLastRegister(const unsigned char* cells, int at, Bits kept, unsigned char* out) {
#if HWY_MEM_OPS_MIGHT_FAULT
  alignas(kWidestVector) unsigned char last[kWidestVector];
  const int count = keepRegister(cells, at, kept, last);
  std::memcpy(out, last, static_cast<std::size_t>(count));
  return count;
#else
  // Masked stores write nothing of the lanes they leave out.
  const D d;
  return static_cast<int>(hn::CompressBlendedStore(hn::Load(d, cells + at), maskOf(kept), d, out));
#endif
}

// Positions are never negative: as unsigned numbers their words and bits are a shift and a mask.
bool bitAt(const PositionBits& bits, int at) {
  const auto position = static_cast<unsigned>(at);
  return (bits[position / 64] >> (position % 64) & 1) != 0;
}

// The bits of the register at `at`, a multiple of kLanes, which lies within one word.
Bits registerBits(const PositionBits& bits, int at) {
  const auto position = static_cast<unsigned>(at);
  return bits[position / 64] >> (position % 64) & lanesBelow(kLanes);
}

// The bytes of the line (n cells at `line`) from `at` on, with zeros past its end.
V lineFrom(const unsigned char* line, int n, int at) {
  const D d;
#if HWY_MEM_OPS_MIGHT_FAULT
  if (at + kLanes <= n) {
    return hn::LoadU(d, line + at);
  }
  // Registers that start in the last cells would reach past them: they are read as the last
  // whole register of cells, moved into place through a buffer.
  V v;
  if (at + kLanes <= kMaxLineLength) {
    v = hn::LoadU(d, line + at);
  } else {
    alignas(kWidestVector) unsigned char moved[2 * kWidestVector] = {};
    const int past = at + kLanes - kMaxLineLength;
    hn::StoreU(hn::LoadU(d, line + kMaxLineLength - kLanes), d, moved + kLanes - past);
    v = hn::Load(d, moved + kLanes);
  }
  return hn::IfThenElseZero(maskOf(lanesBelow(n - at)), v);
#else
  // A masked load reads nothing of the lanes it leaves out, so none past the cells, and a whole
  // register is read the same way, with no branch.
  return hn::MaskedLoad(maskOf(lanesBelow(n - at)), d, line + at);
#endif
}

// The line `count` bytes on from the register `v`, whose register after it is `following`:
// byte shifts across the two. Highway shifts bytes only within blocks of 128 bits, so in wider
// registers each block is shifted together with the block after it, which the blocks of both
// registers give: [v1 v2 v3 f0] from [v0 v1 v2 v3] and [f0 f1 f2 f3] in a register of 512 bits.
template <int kCount>
V ahead(V v, V following) {
  const D d;
#if HWY_TARGET == HWY_AVX3_DL
  // One pick from the two registers, where the blocks' shifts take four instructions; with it
  // cleanLine took 0.83 of the time.
  static constexpr struct Picks {
    alignas(64) unsigned char at[64];
    constexpr Picks() : at() {
      for (int i = 0; i < 64; ++i) {
        at[i] = static_cast<unsigned char>(i + kCount);
      }
    }
  } kPicks;
  return pickFromTwo(v, hn::Load(d, kPicks.at), following);
#else
  if constexpr (kLanes == 16) {
    return hn::CombineShiftRightBytes<kCount>(d, following, v);
  } else if constexpr (kLanes == 32) {
    return hn::CombineShiftRightBytes<kCount>(d, hn::ConcatLowerUpper(d, following, v), v);
  } else {
    // [v2 v1 f0 v3] from the odd blocks of v and the even ones of [v2 v3 f0 f1], then swapped.
    const V halfOn = hn::ConcatLowerUpper(d, following, v);
    const V blockOn = hn::SwapAdjacentBlocks(hn::OddEvenBlocks(v, halfOn));
    return hn::CombineShiftRightBytes<kCount>(d, blockOn, v);
  }
#endif
}

// markRepeatedSymbols on the register `here` at `at`, as decodeGlyphs and filterCharacters leave
// it, with `following` after it; stored at `cells`, with the places where thinTriples finds three
// equal letters added to `triples` and `anyTriple`.
void markRepeats(V here, V following, int at, unsigned char* cells, PositionBits& triples,
                 Bits& anyTriple) {
  const V next = ahead<1>(here, following);
  const V after = ahead<2>(here, following);
  const M repeated = hn::Eq(here, next);
  const M letter = inRange(here, 'a', 'z' - 'a' + 1);
  hn::Store(hn::IfThenElse(hn::AndNot(letter, repeated), bytes(kMark), here), D(), cells + at);
  const Bits triple = bitsOf(hn::And(hn::And(repeated, letter), hn::Eq(next, after)));
  const auto position = static_cast<unsigned>(at);
  triples[position / 64] |= triple << (position % 64);
  anyTriple |= triple;
}

// Stages 1 to 7 over whole registers of the line. Stages 1 to 4 only write bytes in place:
// decoding and filtering are the same for every byte that begins no glyph, and the glyphs are
// then worked out a register at a time; markRepeatedSymbols compares each byte with the next as
// it came, one register behind, once the register after it is decoded; thinTriples is a mask
// over the whole line, kept as bits. Stages 5 to 7 then close up the marks over the line.
int cleanCells(unsigned char* line, int n) {
  const D d;
  const int end = (n + kLanes - 1) / kLanes * kLanes;
  alignas(kWidestVector) unsigned char cells[kRoom];

  Bits spill = 0;
  PositionBits triples{};
  Bits anyTriple = 0;
  V v = end > 0 ? lineFrom(line, n, 0) : hn::Zero(d);
  V decoded = hn::Zero(d);
  for (int at = 0; at < end; at += kLanes) {
    const V following = at + kLanes < end ? lineFrom(line, n, at + kLanes) : hn::Zero(d);
    V done =
        writeGlyphs(v, ahead<1>(v, following), ahead<2>(v, following), decodeAndFilter(v), spill);
    if (at + kLanes > n) {
      // Marks after the line: markRepeatedSymbols only marks a byte that equals the next, and
      // a mark over a mark changes nothing; the close-up then drops them with the others.
      done = hn::IfThenElse(maskOf(lanesBelow(n - at)), done, bytes(kMark));
    }
    if (at > 0) {
      markRepeats(decoded, done, at - kLanes, cells, triples, anyTriple);
    }
    decoded = done;
    v = following;
  }
  if (end > 0) {
    markRepeats(decoded, hn::Zero(d), end - kLanes, cells, triples, anyTriple);
  }
  // The marks of stretched letters stay bits until the marks are closed up. Most lines have
  // no stretched letter, and the words past the line's end have none either.
  PositionBits letterMarks{};
  if (anyTriple != 0) {
    fast::markLetterRuns(triples, (n + 63) / 64, letterMarks);
  }

  int start = 0;
  while (start < n && (cells[start] == ' ' || cells[start] == kMark || bitAt(letterMarks, start))) {
    ++start;
  }
  if (start + 1 < n && cells[start] == 'u' && cells[start + 1] == ' ') {
    for (int i = 0; i < n; ++i) {
      line[i] = bitAt(letterMarks, i) ? kMark : cells[i];
    }
    return -1;
  }
  // Whole registers from the one that holds `start`, so that the loads are aligned and the
  // letter marks of each lie within one word; the blanks before `start` count as marks. The
  // result is never longer than the cells read, so it is written over the line.
  int length = 0;
  Bits blanks = lanesBelow(start % kLanes);
  for (int at = start - start % kLanes; at < n; at += kLanes) {
    const V cell = hn::Load(d, cells + at);
    const Bits kept =
        ~(bitsOf(equal(cell, kMark)) | registerBits(letterMarks, at) | blanks) & lanesBelow(kLanes);
    blanks = 0;
    if (at + kLanes <= kMaxLineLength) {
      length += keepRegister(cells, at, kept, line + length);
    } else {
      length += keepLastRegister(cells, at, kept, line + length);
    }
  }
  return length;
}

// The phrase table's quick test over the line, a register at a time, read in place with the bytes
// one and two on shifted across registers, as cleanCells reads it, and with VBMI the byte three on
// as well. Each register goes into `cells` as it is tested, and one register of zeros after the
// last: the table's scalar work reads its copy of the line there, and a line with no place is
// never copied at all.
bool markPatternLeads(const unsigned char* line, int length, unsigned char* cells,
                      std::uint64_t* words) {
  static_assert(kLanes >= fast::kZerosAfterLine, "a register of zeros covers them");
  static_assert(kMaxLineLength + 1 + kLanes <= kRoom, "room for the register of zeros");
  const D d;
  V v = length > 0 ? lineFrom(line, length, 0) : hn::Zero(d);
  Bits any = 0;
  int at = 0;
  for (; at < length; at += kLanes) {
    const V following = at + kLanes < length ? lineFrom(line, length, at + kLanes) : hn::Zero(d);
    const V b = ahead<1>(v, following);
    const V c = ahead<2>(v, following);
    V both = hn::Zero(d);
#if HWY_TARGET == HWY_AVX3_DL
    // A pick more and a look-up more, where each false lead costs the rows' own test; at the
    // other widths the look-up by halves costs more than it spares.
    const V fourth = lookUp128(fast::kByteLeads.fourth, ahead<3>(v, following));
#endif
#pragma GCC unroll 4
    for (int set = 0; set < fast::kLeadSets; ++set) {
#if HWY_TARGET == HWY_AVX3_DL
      const V pass = hn::And(hn::And(lookUp128(fast::kByteLeads.first[set], v),
                                     lookUp128(fast::kByteLeads.second[set], b)),
                             lookUp128(fast::kByteLeads.third[set], c));
      both = hn::Or(both, set == 0 ? hn::And(pass, fourth) : pass);
#else
      both = hn::Or(both, hn::And(hn::And(inSet(kPatternLeads.first[set], v),
                                          inSet(kPatternLeads.second[set], b)),
                                  inSet(kPatternLeads.third[set], c)));
#endif
    }
    hn::Store(v, d, cells + at);
    const Bits leads = bitsOf(hn::Ne(both, hn::Zero(d)));
    words[at / 64] |= leads << (at % 64);
    any |= leads;
    v = following;
  }
  hn::Store(hn::Zero(d), d, cells + at);
  return any != 0;
}

}  // namespace

}  // namespace tessevar::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
