// The program against the plain reference model on many seeded random lines and inputs, biased
// towards what breaks the stages. A mismatch is shrunk to the smallest input that still fails.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "normalize/stages.h"
#include "tests/escaped.h"
#include "tests/fake_host.h"
#include "tests/filter_run.h"
#include "tests/reference/reference_model.h"

namespace tessevar {
namespace {

using testing::escaped;

// Removes pieces of `input` for as long as it still fails, from large pieces to single bytes.
std::string shrunk(std::string input, const std::function<bool(const std::string&)>& fails) {
  // The piece size halves from half the input down to 1, so 10 bytes are tried in pieces of 5, 2
  // and 1, one pass each from left to right. An input of 0 or 1 bytes starts at size 0 and comes
  // back unchanged.
  for (std::size_t piece = input.size() / 2; piece >= 1; piece /= 2) {
    for (std::size_t at = 0; at + piece <= input.size();) {
      std::string smaller = input;
      smaller.erase(at, piece);
      if (fails(smaller)) {
        // `at` stays put after a removal, because the bytes behind the piece have moved up to it.
        input = smaller;
      } else {
        at += piece;
      }
    }
  }
  return input;
}

// All draws come from one engine, so a case depends on every draw before it: an added draw or a
// changed list alters the cases that follow, and a reported case number means something only for
// the same seed and code.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // `bound` must be at least 1, since 0 would wrap round to the whole range of size_t.
  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  // One piece of a line: a glyph, a phrase of the table or an overlap of two, a run of one
  // character, blanks and marks, or bytes outside ASCII and control bytes.
  std::string piece() {
    // The doubled phrases test the fence. In " u u " the first replacement gives " you u ", where
    // the next " u " starts on the blank just inserted, before the fence, so the row stops.
    static const std::vector<std::string> kPhrases = {
        "kewl", "itz",   "eleet", "mastah", "masta", "skool",    "fuk",   "thru", "kozme", "azz",
        " u ",  " u,",   " u.",   " u'",    " ur",   "cuz",      "koz",   "phun", "ez",    "rz",
        "oz",   "ko",    "kz",    "zt",     "iz",    "kr",       "ka",    "dz",   "lz",    "uz",
        "yz",   "nz",    "fon",   " da ",   "'z",    "kewlkewl", " u u ", "iziz", "ezez",  "rzrz",
        "|\\|", "|\\/|", "|-|",   "|_",     "|/\\|", "\\/",      "u ",    "u  ",  "K3WL",  "7HRU"};
    static const std::string kGlyphs = "|\\/-_@0123456789";
    static const std::string kText = "abcdefghijklmnopqrstuvwxyzAZKU .,'\"()-`!?8";
    switch (below(7)) {
      case 0:
        return kPhrases[below(kPhrases.size())];
      case 1:
        return std::string(1, kGlyphs[below(kGlyphs.size())]);
      case 2: {
        const char c = below(3) == 0 ? kGlyphs[below(kGlyphs.size())] : kText[below(kText.size())];
        return std::string(1 + below(8), c);
      }
      case 3:
        return std::string(1, " `"[below(2)]);
      case 4:
        // A third are control bytes, the rest 0x80 to 0xFF. Within input() such a byte can itself
        // be a CR or 0x1A and so end a line or the text.
        return std::string(1, static_cast<char>(below(3) == 0 ? below(32) : 0x80 + below(128)));
      default:
        return std::string(1, kText[below(kText.size())]);
    }
  }

  std::string line() {
    // One line in five aims at 250 to 256 bytes, around the 255 that a line holds; the others aim
    // at 0 to 79.
    const std::size_t target = chance(20) ? 250 + below(7) : below(80);
    std::string text = chance(15) ? "u " : "";
    while (text.size() < target) {
      text += piece();
    }
    // The last piece may overshoot the target, so the cut keeps lines to 256 bytes, one past
    // capacity.
    if (text.size() > 256) {
      text.resize(250 + below(7));
    }
    return text;
  }

  // A whole input: lines with every kind of line end, now and then an end mark.
  std::string input() {
    std::string text;
    const std::size_t lines = below(12);
    for (std::size_t i = 0; i < lines; ++i) {
      // One line in ten is a run of up to 299 equal characters, long enough to overflow a line.
      text += chance(10) ? std::string(below(300), "ab|3 "[below(5)]) : line().substr(0, below(90));
      switch (below(8)) {
        case 0:
          text += "\n";
          break;
        case 1:
          text += "\r";
          break;
        case 2:
          text += "\x1A";
          break;
        case 3:
          // No line end here, so the next line's bytes continue this one.
          break;
        default:
          text += "\r\n";
      }
    }
    return text;
  }

  std::vector<std::size_t> readSizes() {
    std::vector<std::size_t> sizes(1 + below(20));
    for (std::size_t& size : sizes) {
      size = chance(30) ? 128 : 1 + below(128);
    }
    return sizes;
  }

 private:
  std::mt19937 random_;
};

std::string programNormalize(const std::string& input) {
  LineBuffer line;
  line.assign(input);
  normalizeLine(line);
  return std::string(line.text());
}

TEST(Differential, LinesAgreeWithTheReference) {
  Generator generate(20261224);
  const auto fails = [](const std::string& input) {
    return programNormalize(input) != reference::normalize(input);
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string input = generate.line();
    if (fails(input)) {
      const std::string smallest = shrunk(input, fails);
      FAIL() << "case " << i << ": " << escaped(input) << "\nsmallest failing line "
             << escaped(smallest) << "\n program " << escaped(programNormalize(smallest))
             << "\n model   " << escaped(reference::normalize(smallest));
    }
  }
}

// The fake host is shared by all runs, so it is reset before its input and read sizes are set. A
// nonzero exit status replaces the output and so shows up as a mismatch.
std::string programOutput(const std::string& input, const std::vector<std::size_t>& readSizes) {
  testing::resetFakeHost();
  testing::fakeHost.input = input;
  testing::fakeHost.readSizes = readSizes;
  const testing::FilterRun run = testing::runFilterOnFake();
  return run.status == 0 ? run.output : "exit status " + std::to_string(run.status);
}

TEST(Differential, WholeInputsAgreeWithTheReference) {
  Generator generate(1998);
  for (int i = 0; i < 5000; ++i) {
    const std::string input = generate.input();
    const std::vector<std::size_t> sizes = generate.readSizes();
    // The read sizes stay fixed while the text shrinks, so that a failure that depends on where
    // reads cut the input can persist. The model takes no sizes: the output must not depend on
    // them.
    const auto fails = [&sizes](const std::string& text) {
      return programOutput(text, sizes) != reference::filterOutput(text);
    };
    if (fails(input)) {
      const std::string smallest = shrunk(input, fails);
      FAIL() << "case " << i << ": " << escaped(input) << "\nsmallest failing input "
             << escaped(smallest) << "\n program " << escaped(programOutput(smallest, sizes))
             << "\n model   " << escaped(reference::filterOutput(smallest));
    }
  }
}

}  // namespace
}  // namespace tessevar
