/*
 * Works out the expected output slowly and plainly: splitLines cuts raw input into lines, and
 * filterOutput sends each through normalize, which runs eight passes over one Line in place. The
 * first four passes only overwrite characters, often with a grave accent as a mark, so the length
 * and positions hold still. After them trim and unmark delete, while you and phrases insert and
 * cut the line back to 255. Each pass counts on what the earlier ones left, so their order is part
 * of the result.
 */
#include "tests/reference/reference_model.h"

#include <utility>

namespace tessevar::reference {

namespace {

// The lowest byte of the range that kept() accepts, so marks outlive filter. A grave accent in the
// input counts as a mark too and vanishes: "it`s" gives "its".
constexpr char kMarkChar = '`';
constexpr std::size_t kLongest = 255;

// A line with positions from 1, where a look outside the line finds nothing.
struct Line {
  std::string s;

  int size() const { return static_cast<int>(s.size()); }
  bool has(int pos) const { return pos >= 1 && pos <= size(); }
  // -1 for nothing, else the byte as 0..255.
  int get(int pos) const { return has(pos) ? static_cast<unsigned char>(s[pos - 1]) : -1; }
  // A write outside the line is dropped, never appended. glyphs leans on this near the end, where
  // a bar and backslash alone give "m" and one mark instead of three.
  void put(int pos, char c) {
    if (has(pos)) {
      s[pos - 1] = c;
    }
  }
};

bool isLower(int c) {
  return c >= 'a' && c <= 'z';
}

// Works left to right and reads each cell afresh, so a cell that an earlier glyph marked is seen
// as a mark and its old character is lost: "|-34" becomes "h``a", the 3 never turning into "e".
void glyphs(Line& line) {
  const int n = line.size();
  for (int i = 1; i <= n; i++) {
    int c = line.get(i);
    if (c >= 'A' && c <= 'Z') {
      c = c + 32;
      line.put(i, static_cast<char>(c));
    }
    if (c == '4' || c == '@') {
      line.put(i, 'a');
    } else if (c == '0') {
      line.put(i, 'o');
    } else if (c == '7') {
      line.put(i, 't');
    } else if (c == '1') {
      line.put(i, 'l');
    } else if (c == '3') {
      line.put(i, 'e');
    } else if (c == '2') {
      line.put(i, 'z');
    } else if (c == '5') {
      line.put(i, 's');
    } else if (c == '6') {
      line.put(i, 'b');
    } else if (c == '9') {
      line.put(i, 'g');
    } else if (c == '\\') {
      line.put(i, 'u');
      line.put(i + 1, kMarkChar);
    } else if (c == '|') {
      const int next = line.get(i + 1);
      const int after = line.get(i + 2);
      // The closing bar has to be tested before the plain backslash case, which takes any
      // character there. That case covers four cells, so "|\xyz" keeps only "m" and "z".
      if (next == '\\' && after == '|') {
        line.put(i, 'n');
        line.put(i + 1, kMarkChar);
        line.put(i + 2, kMarkChar);
      } else if (next == '\\') {
        line.put(i, 'm');
        line.put(i + 1, kMarkChar);
        line.put(i + 2, kMarkChar);
        line.put(i + 3, kMarkChar);
      } else if (next == '-') {
        line.put(i, 'h');
        line.put(i + 1, kMarkChar);
        line.put(i + 2, kMarkChar);
      } else if (next == '_') {
        line.put(i, 'l');
        line.put(i + 1, kMarkChar);
      } else if (next == '/') {
        line.put(i, 'w');
        line.put(i + 1, kMarkChar);
        line.put(i + 2, kMarkChar);
        line.put(i + 3, kMarkChar);
      } else {
        line.put(i, 'i');
      }
    }
  }
}

bool kept(int c) {
  return c == ' ' || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '-' ||
         (c >= 0x60 && c <= 0x7A);
}

void filter(Line& line) {
  for (int i = 1; i <= line.size(); i++) {
    if (!kept(line.get(i))) {
      line.put(i, '.');
    }
  }
}

// Marks every symbol but the last of a run, since each is compared with a right neighbour not yet
// changed: "ok..." becomes "ok``.". Letters are left to triples.
void repeats(Line& line) {
  const int n = line.size();
  for (int i = 1; i <= n - 1; i++) {
    if (line.get(i) == line.get(i + 1) && !isLower(line.get(i))) {
      line.put(i, kMarkChar);
    }
  }
}

// After a hit it steps by two, so the third letter can open the next triple. Odd runs from three
// up shrink to one letter and even runs from four up to two: "aaaaa" gives "````a", "aaaa" gives
// "``aa".
void triples(Line& line) {
  const int n = line.size();
  int i = 1;
  while (i <= n - 2) {
    if (line.get(i) == line.get(i + 1) && line.get(i + 1) == line.get(i + 2)) {
      line.put(i, kMarkChar);
      line.put(i + 1, kMarkChar);
      i = i + 2;
    } else {
      i = i + 1;
    }
  }
}

// Removes one character at pos.
void removeAt(Line& line, int pos) {
  line.s.erase(static_cast<std::size_t>(pos - 1), 1);
}

// The line before pos, then text, then the rest, cut to 255.
void insertBefore(Line& line, const std::string& text, int pos) {
  std::string joined = line.s.substr(0, static_cast<std::size_t>(pos - 1)) + text +
                       line.s.substr(static_cast<std::size_t>(pos - 1));
  if (joined.size() > kLongest) {
    joined.resize(kLongest);
  }
  line.s = joined;
}

void trim(Line& line) {
  while (line.size() > 0 && (line.get(1) == ' ' || line.get(1) == kMarkChar)) {
    removeAt(line, 1);
  }
}

// Runs before unmark, so a mark still parts the "u" from its space: "u  r" arrives as "u` r" and
// ends as "u r", without the "yo".
void you(Line& line) {
  if (line.size() >= 2 && line.get(1) == 'u' && line.get(2) == ' ') {
    insertBefore(line, "yo", 1);
  }
}

void unmark(Line& line) {
  int pos = 1;
  while (pos <= line.size()) {
    if (line.get(pos) == kMarkChar) {
      // The next character slides into pos, so pos must not advance here, or the second of two
      // adjacent marks would stay.
      removeAt(line, pos);
    } else {
      pos = pos + 1;
    }
  }
}

// The first position where `pattern` stands in the line, trying every start in turn; 0 when
// it stands nowhere.
int firstAt(const Line& line, const std::string& pattern) {
  const int m = static_cast<int>(pattern.size());
  for (int start = 1; start + m - 1 <= line.size(); start++) {
    bool same = true;
    for (int k = 0; k < m; k++) {
      // Both sides are unsigned byte values; a plain char could be negative above 0x7F and never
      // match what get() returns.
      if (line.get(start + k) != static_cast<unsigned char>(pattern[static_cast<std::size_t>(k)])) {
        same = false;
      }
    }
    if (same && m > 0) {
      return start;
    }
  }
  return 0;
}

// Rows apply from first to last, each to the line the earlier ones left, so longer patterns stand
// before those they contain: "kozme", then "koz", then "ko". The repeated "rz" and "iz" rows are
// needed, as the second copy takes a match that the first one's fence refused.
const std::pair<std::string, std::string> kPhrases[] = {
    {"kewl", "cool"},    {"itz", "it is"},    {"eleet", "elite"}, {"mastah", "master"},
    {"masta", "master"}, {"skool", "school"}, {"fuk", "fuck"},    {"thru", "through"},
    {"kozme", "cosme"},  {"azz", "ass"},      {" u ", " you "},   {" u,", " you,"},
    {" u.", " you."},    {" u'", " you'"},    {" ur", " your"},   {"cuz", "because"},
    {"koz", "because"},  {"phun", "fun"},     {"ez", "es"},       {"rz", "rs"},
    {"oz", "os"},        {"ko", "co"},        {"kz", "ks"},       {"zt", "st"},
    {"iz", "is"},        {"kr", "cr"},        {"ka", "ca"},       {"rz", "rs"},
    {"dz", "ds"},        {"lz", "ls"},        {"uz", "us"},       {"yz", "ys"},
    {"nz", "ns"},        {"fon", "phon"},     {" da ", " the "},  {"'z", "'s"},
    {"iz", "is"},
};

void phrases(Line& line) {
  for (const auto& [pattern, replacement] : kPhrases) {
    int fence = 0;
    while (true) {
      const int p = firstAt(line, pattern);
      // One test ends the row both when nothing matches (0) and when the first match starts at or
      // before the cell just after the last replacement. With "iziz", the first "is" sets the
      // fence to 3 and the next match at 3 is refused. Later matches are then given up too, since
      // the search starts from the left each time.
      if (p <= fence) {
        break;
      }
      for (std::size_t k = 0; k < pattern.size(); k++) {
        removeAt(line, p);
      }
      insertBefore(line, replacement, p);
      fence = p + static_cast<int>(replacement.size());
    }
  }
}

}  // namespace

std::vector<std::string> splitLines(std::string_view input) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  const std::size_t size = input.size();
  while (pos < size && input[pos] != '\x1A') {
    std::string line;
    // A line feed alone does not end a line but stays in it as a character. Only a carriage return
    // does, with a line feed right after it swallowed; 0x1A ends the whole input.
    while (pos < size && line.size() < kLongest && input[pos] != '\r' && input[pos] != '\x1A') {
      line += input[pos];
      pos++;
    }
    // What is left of the line, up to and including its line end.
    while (pos < size && input[pos] != '\x1A') {
      const char b = input[pos];
      pos++;
      if (b == '\r') {
        if (pos < size && input[pos] == '\n') {
          pos++;
        }
        break;
      }
    }
    // Also reached for a last line without a line end, and for an empty line, but a final line end
    // adds no extra empty line.
    lines.push_back(line);
  }
  return lines;
}

std::string normalize(std::string_view text) {
  Line line{std::string(text.substr(0, kLongest))};
  glyphs(line);
  // Has to follow glyphs, because it turns the digits, bars and backslashes that glyphs reads into
  // dots.
  filter(line);
  repeats(line);
  triples(line);
  trim(line);
  you(line);
  unmark(line);
  phrases(line);
  return line.s;
}

std::string filterOutput(std::string_view input) {
  std::string output = "Tessevar 0.11 beta -- qorbin '98\r\n\r\n";
  for (const std::string& line : splitLines(input)) {
    output += normalize(line) + "\r\n";
  }
  return output;
}

}  // namespace tessevar::reference
