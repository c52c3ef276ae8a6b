// Each stage on its own, on the line as the stage before it could have left it. Marks are
// grave accents, so the expected strings show them as they are.

#include "normalize/stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/escaped.h"

namespace tessevar {
namespace {

using testing::escaped;

using Stage = void (*)(LineBuffer&);

struct Row {
  std::string input, expected;
};

// Each row gets a new LineBuffer, so no row depends on another. The stage's name and the escaped
// texts go into the message, since the failing line number is the same for all tables.
void expectStage(Stage stage, const char* name, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    LineBuffer line;
    line.assign(row.input);
    stage(line);
    EXPECT_EQ(line.text(), row.expected)
        << name << " on " << escaped(row.input) << "\n gave " << escaped(line.text()) << "\n want "
        << escaped(row.expected);
  }
}

// With "u " in front this fills a line to exactly 255, so that prefixYou has to push characters
// out.
const std::string x253 = std::string(253, 'x');

// Every row keeps its length, because the cells a glyph covers turn into marks instead of being
// removed. The marks fall on whatever stands there, as in "|/ab", and a slash on its own is no
// glyph, so "\_/" keeps it for the next stage.
TEST(Stages, DecodeGlyphs) {
  expectStage(decodeGlyphs, "decodeGlyphs",
              {
                  {"HELLO", "hello"},
                  {"H3LL0 W0RLD", "hello world"},
                  {"4@0712356 9", "aaotlzesb g"},
                  {"8", "8"},
                  {"\xC9\xE9", "\xC9\xE9"},  // no case folding above 0x7F
                  {"|\\|0", "n``o"},
                  {"|\\/|3", "m```e"},
                  {"|\\xyz", "m```z"},  // anything after bar-backslash is taken as "m"
                  {"|\\", "m`"},        // and no mark is written past the end
                  {"|-|3y", "h``ey"},
                  {"|-ello", "h``llo"},
                  {"|-34", "h``a"},  // a digit under a mark is lost, not decoded
                  {"|-", "h`"},
                  {"|_", "l`"},
                  {"|_0", "l`o"},
                  {"|/\\|", "w```"},
                  {"|/ab", "w```"},
                  {"|", "i"},
                  {"|x", "ix"},
                  {"a|", "ai"},
                  {"||", "ii"},
                  {"\\/", "u`"},
                  {"\\_/", "u`/"},
                  {"\\", "u"},
                  {"`A`", "`a`"},
              });
}

// The second row holds 24 characters outside the kept set, its own dot included, which maps to
// itself. The control characters need the explicit length 5, or the string would end at its
// leading zero byte.
TEST(Stages, FilterCharacters) {
  expectStage(filterCharacters, "filterCharacters",
              {
                  {" \"'(),-`abcxyz", " \"'(),-`abcxyz"},
                  {"!#&*+./089:@AZ[\\]^_{|}~\x7F", std::string(24, '.')},
                  {std::string("\0\t\r\n\x1A", 5), "....."},
                  {"gr8 \x80\xE9\xFF", "gr. ..."},
              });
}

// The last symbol of a run is the one that stays, so "x,,,,y" has three marks before its comma.
// Symbols with something between them, as in ". .", are no run.
TEST(Stages, MarkRepeatedSymbols) {
  expectStage(markRepeatedSymbols, "markRepeatedSymbols",
              {
                  {"ok...", "ok``."},
                  {"a  b", "a` b"},
                  {"x,,,,y", "x```,y"},
                  {"--", "`-"},
                  {"''", "`'"},
                  {"((x))", "`(x`)"},
                  {"``.", "``."},
                  {". .", ". ."},
                  {"aabbb", "aabbb"},  // letters are never touched here
                  {"", ""},
              });
}

// What is left depends on whether the run is odd or even, as each step marks two letters and
// begins again on the third: five leave one, six leave two. Runs of one or two stay whole.
TEST(Stages, ThinTriples) {
  expectStage(thinTriples, "thinTriples",
              {
                  {"aa", "aa"},
                  {"aaa", "``a"},
                  {"aaaa", "``aa"},
                  {"aaaaa", "````a"},
                  {"aaaaaa", "````aa"},
                  {"soooo", "s``oo"},
                  {"cooool", "c``ool"},
                  {"aaabbb", "``a``b"},
                  {"xaaa", "x``a"},
                  {"ab", "ab"},
              });
}

// Spaces and marks may come mixed and in any order, and a line of nothing else ends empty. Spaces
// behind the text stay.
TEST(Stages, TrimLeading) {
  expectStage(trimLeading, "trimLeading",
              {
                  {"   x", "x"},
                  {"` `x ", "x "},
                  {" ` ", ""},
                  {"x  ", "x  "},
                  {".x", ".x"},
                  {"", ""},
              });
}

// The "u" must be the first character with a space directly after it; a mark between them is
// enough to prevent the change. In the full line "yo" pushes out the last two characters, leaving
// 251 of the 253.
TEST(Stages, PrefixYou) {
  expectStage(prefixYou, "prefixYou",
              {
                  {"u r", "you r"},
                  {"u ", "you "},
                  {"u` r", "u` r"},
                  {"u", "u"},
                  {"ur", "ur"},
                  {"a u r", "a u r"},
                  {"u " + x253, "you " + x253.substr(0, 251)},
              });
}

// Neighbouring marks are the case to watch, since the second moves into the place of the first
// when that is removed.
TEST(Stages, RemoveMarks) {
  expectStage(removeMarks, "removeMarks",
              {
                  {"it`s", "its"},
                  {"a``b`c", "abc"},
                  {"`a`", "a"},
                  {"```", ""},
                  {"abc", "abc"},
                  {"", ""},
              });
}

// Rows with several words show how table rows interact: "cuz" has to be replaced before the
// shorter "uz" gets to it, and "kozmetik" goes to "kozme" before "koz" could claim it. A "u" at
// the very start stays, because the patterns for it begin with a space.
TEST(Stages, ApplySubstitutions) {
  // Lengths chosen to overflow by one: 120 + 7 + 129 makes 256, which costs the last "b", and 251
  // + 5 makes 256, which costs the "s" of "it is".
  const std::string a120(120, 'a'), b129(129, 'b'), a251(251, 'a');
  expectStage(applySubstitutions, "applySubstitutions",
              {
                  {"kewl", "cool"},
                  {"kewl kewl", "cool cool"},
                  {"kewlkewl", "coolkewl"},  // the second starts at the fence
                  {"ezez", "esez"},
                  {"iziz", "isis"},  // the second copy of the row takes the other one
                  {"rzrz", "rsrs"},
                  {"a u u b u c", "a you u b u c"},
                  {"r u there", "r you there"},
                  {"thank u.", "thank you."},
                  {"u, u' ur", "u, you' your"},
                  {"x u, u'd ur", "x you, you'd your"},
                  {"is it ur car", "is it your car"},
                  {"thru da skool", "through the school"},
                  {"itz", "it is"},
                  {"it'z", "it's"},
                  {"mastah masta", "master master"},
                  {"eleet fuk azz cuz", "elite fuck ass because"},
                  {"kozmetik", "cosmetik"},
                  {"koz", "because"},
                  {"kool", "cool"},
                  {"phun", "fun"},
                  {"fone", "phone"},
                  {"freeze", "freese"},
                  {"ozone", "osone"},
                  {"kz zt kr ka dz lz uz yz nz", "ks st cr ca ds ls us ys ns"},
                  {"no pattern here.", "no pattern here."},
                  {"", ""},
                  // Cut at 255: first what follows the insertion, then the replacement itself.
                  {a120 + "thru" + b129, a120 + "through" + b129.substr(0, 128)},
                  {a251 + "itz", a251 + "it i"},
              });
}

}  // namespace
}  // namespace tessevar
