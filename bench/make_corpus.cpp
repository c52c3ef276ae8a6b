// Writes N megabytes of realistic leetspeak to standard output, made from the English text on
// standard input: the same text and N always give the same bytes.
//
//   zcat /usr/share/doc/jargon-text/jargon.txt.gz | make_corpus 100 > corpus.txt
//
// About one line in three is left as the text has it; the others get digit and symbol letters,
// bar glyphs, shouting, stretched letters, repeated punctuation and the slang of the phrase
// table. Lines run up to about 200 characters and end with CR LF.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// A fixed-seed generator whose numbers do not depend on the standard library (xorshift64*).
class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // 0 to bound - 1.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() >> 33) % bound; }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

 private:
  std::uint64_t state_ = 0x7E55E7A2019C0FFEULL;
};

std::vector<std::string> readWords() {
  std::vector<std::string> words;
  std::string word;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      if (!word.empty() && word != "%") {
        words.push_back(word);
      }
      word.clear();
    } else if (c >= 0x20 && c < 0x7F) {
      word += static_cast<char>(c);
    }
  }
  if (!word.empty()) {
    words.push_back(word);
  }
  return words;
}

const std::pair<const char*, const char*> kSlang[] = {
    {"cool", "kewl"},         {"school", "skool"}, {"through", "thru"},   {"you", "u"},
    {"your", "ur"},           {"the", "da"},       {"because", "cuz"},    {"fun", "phun"},
    {"phone", "fone"},        {"is", "iz"},        {"elite", "eleet"},    {"master", "mastah"},
    {"it's", "itz"},          {"cause", "koz"},    {"hackers", "hax0rz"}, {"rocks", "roxxorz"},
    {"cosmetic", "kozmetik"}, {"crazy", "krazy"},  {"cat", "kat"},        {"fuck", "fuk"},
};

std::string slang(const std::string& word, Random& random) {
  for (const auto& [plain, leet] : kSlang) {
    if (word == plain) {
      return leet;
    }
  }
  // Plurals with z.
  if (word.size() > 3 && word.back() == 's' && random.chance(40)) {
    return word.substr(0, word.size() - 1) + "z";
  }
  return word;
}

std::string leetLetter(char c, Random& random) {
  const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (!random.chance(55)) {
    return std::string(1, c);
  }
  switch (lower) {
    case 'a':
      return random.chance(80) ? "4" : "@";
    case 'e':
      return "3";
    case 'o':
      return "0";
    case 't':
      return "7";
    case 's':
      return "5";
    case 'l':
      return random.chance(50) ? "1" : "|_";
    case 'i':
      return random.chance(70) ? "1" : "|";
    case 'g':
      return "9";
    case 'b':
      return "6";
    case 'z':
      return "2";
    case 'h':
      return "|-|";
    case 'm':
      return "|\\/|";
    case 'n':
      return "|\\|";
    case 'w':
      return "|/\\|";
    case 'u':
      return random.chance(50) ? "\\/" : "|_|";
    default:
      return std::string(1, c);
  }
}

std::string leetLine(const std::vector<std::string>& words, Random& random) {
  std::string line;
  const bool shouting = random.chance(25);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = slang(words[i], random);
    if (random.chance(10)) {
      // Stretched: one letter three to six times.
      const std::size_t at = random.below(word.size());
      word.insert(at, random.below(4) + 2, word[at]);
    }
    std::string written;
    for (const char c : word) {
      if (c == '!' || c == '?' || c == '.') {
        written += random.chance(50) ? std::string(2 + random.below(4), c) : "?!?!";
      } else {
        written += leetLetter(c, random);
      }
    }
    if (shouting) {
      for (char& c : written) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      }
    }
    line += (i == 0 ? "" : " ") + written;
  }
  if (random.chance(30)) {
    line += std::string(1 + random.below(5), "!?."[random.below(3)]);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::atol(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: make_corpus MEGABYTES < english.txt > corpus.txt\n");
    return 2;
  }
  const std::size_t wanted = static_cast<std::size_t>(std::atol(argv[1])) << 20;
  const std::vector<std::string> words = readWords();
  if (words.empty()) {
    std::fprintf(stderr, "make_corpus: no text on standard input\n");
    return 2;
  }
  Random random;
  std::size_t next = 0;
  std::size_t written = 0;
  std::string out;
  while (written < wanted) {
    // Up to about 200 characters of consecutive words.
    const std::size_t target = 20 + random.below(180);
    std::vector<std::string> lineWords;
    std::size_t length = 0;
    while (length < target) {
      lineWords.push_back(words[next]);
      length += words[next].size() + 1;
      next = (next + 1) % words.size();
    }
    std::string line;
    if (random.below(3) == 0) {
      for (const std::string& word : lineWords) {
        line += (line.empty() ? "" : " ") + word;
      }
    } else {
      line = leetLine(lineWords, random);
    }
    line += "\r\n";
    if (written + line.size() > wanted) {
      line = line.substr(0, wanted - written);
    }
    out += line;
    written += line.size();
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
