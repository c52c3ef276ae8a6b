#pragma once

#include <random>
#include <string>
#include <vector>

namespace tessevar::testing {

// Seeded random lines and inputs, biased towards what breaks the stages.
class LineGenerator {
 public:
  explicit LineGenerator(unsigned seed) : random_(seed) {}

  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  // One piece of a line: a glyph, a phrase of the table or an overlap of two, a run of one
  // character, blanks and marks, bytes outside ASCII and control bytes, or any byte at all.
  std::string piece() {
    static const std::vector<std::string> kPhrases = {
        "kewl", "itz",   "eleet", "mastah", "masta", "skool",    "fuk",   "thru", "kozme", "azz",
        " u ",  " u,",   " u.",   " u'",    " ur",   "cuz",      "koz",   "phun", "ez",    "rz",
        "oz",   "ko",    "kz",    "zt",     "iz",    "kr",       "ka",    "dz",   "lz",    "uz",
        "yz",   "nz",    "fon",   " da ",   "'z",    "kewlkewl", " u u ", "iziz", "ezez",  "rzrz",
        "|\\|", "|\\/|", "|-|",   "|_",     "|/\\|", "\\/",      "u ",    "u  ",  "K3WL",  "7HRU"};
    static const std::string kGlyphs = "|\\/-_@0123456789";
    static const std::string kText =
        "abcdefghijklmnopqrstuvwxyzAZKU .,'\"()-`!?8#$%&*+/:;<=>[]^{}~";
    switch (below(8)) {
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
        return std::string(1, static_cast<char>(below(3) == 0 ? below(32) : 0x80 + below(128)));
      case 5:
        return std::string(1, static_cast<char>(below(256)));
      default:
        return std::string(1, kText[below(kText.size())]);
    }
  }

  std::string line() {
    const std::size_t target = chance(20) ? 250 + below(7) : below(80);
    std::string text = chance(15) ? "u " : "";
    while (text.size() < target) {
      text += piece();
    }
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

}  // namespace tessevar::testing
