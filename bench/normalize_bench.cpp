// normalizeLine and each stage on the lines of a corpus held in memory, one core.
//
//   TESSEVAR_CORPUS=build/bench/corpus-100.txt build/bench/bench/normalize_bench
//
// Each stage runs on the lines as the stages before it leave them, so its time is its share of
// normalizeLine's. Throughput counts the bytes of the input lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "normalize/fast/dispatch.h"
#include "normalize/fast/widths.h"
#include "normalize/fused_stages.h"
#include "normalize/stages.h"
#include "normalize/tessevar.h"

namespace {

using tessevar::LineBuffer;
using Stage = void (*)(LineBuffer&);
using AnyStage = std::function<void(LineBuffer&)>;

const std::string& corpusText() {
  static const std::string text = [] {
    const char* path = std::getenv("TESSEVAR_CORPUS");
    std::ifstream file(path != nullptr ? path : "build/bench/corpus-100.txt", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    if (content.str().empty()) {
      std::fprintf(stderr, "normalize_bench: no corpus; set TESSEVAR_CORPUS\n");
      std::exit(2);
    }
    return content.str();
  }();
  return text;
}

const std::vector<LineBuffer>& corpusLines() {
  static const std::vector<LineBuffer> lines = [] {
    const std::string& text = corpusText();
    std::vector<LineBuffer> result;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      end = end == std::string::npos ? text.size() : end;
      LineBuffer line;
      line.assign(std::string_view(text).substr(at, end - at));
      result.push_back(line);
      at = end + 2;
    }
    return result;
  }();
  return lines;
}

std::int64_t inputBytes() {
  std::int64_t total = 0;
  for (const LineBuffer& line : corpusLines()) {
    total += line.length();
  }
  return total;
}

// The corpus lines as they reach stage `stage` (0 for the first) of the eight.
std::vector<LineBuffer> linesBefore(int stage) {
  const Stage stages[] = {tessevar::decodeGlyphs,        tessevar::filterCharacters,
                          tessevar::markRepeatedSymbols, tessevar::thinTriples,
                          tessevar::trimLeading,         tessevar::prefixYou,
                          tessevar::removeMarks};
  std::vector<LineBuffer> lines = corpusLines();
  for (LineBuffer& line : lines) {
    for (int k = 0; k < stage; ++k) {
      stages[k](line);
    }
  }
  return lines;
}

void runOver(benchmark::State& state, const std::vector<LineBuffer>& lines, const AnyStage& stage) {
  for (auto _ : state) {
    for (const LineBuffer& original : lines) {
      LineBuffer line = original;
      stage(line);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetBytesProcessed(state.iterations() * inputBytes());
}

// The library's text entry over the whole corpus, in chunks of 64 KiB written to one buffer,
// as a program that streams a file through it would: the line splitting and the copies in and
// out on top of normalizeLine.
void runTextEntry(benchmark::State& state) {
  constexpr std::size_t kChunk = 64 * 1024;
  const std::string& text = corpusText();
  std::vector<char> out(TESSEVAR_TEXT_OUT_MAX(kChunk));
  for (auto _ : state) {
    tessevar_text entry;
    tessevar_text_begin(&entry);
    for (std::size_t at = 0; at < text.size(); at += kChunk) {
      const std::size_t length = std::min(kChunk, text.size() - at);
      benchmark::DoNotOptimize(
          tessevar_normalize_text(&entry, text.data() + at, length, out.data()));
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(tessevar_text_finish(&entry, out.data()));
  }
  state.SetBytesProcessed(state.iterations() * inputBytes());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  using tessevar::fast::Width;
  struct Measured {
    std::string name;
    int firstStage;  // the lines reach it as the stages before this one leave them
    std::function<void(LineBuffer&)> stage;
  };
  std::vector<Measured> measured = {
      {"normalizeLine", 0, tessevar::normalizeLine},
      {"copy of the lines alone", 0, [](LineBuffer&) {}},
      {"cleanLine (stages 1 to 7)", 0, tessevar::cleanLine},
      {"decodeAndFilter (stages 1, 2)", 0, tessevar::decodeAndFilter},
      {"thinRuns (stages 3, 4)", 2, tessevar::thinRuns},
      {"trimAndRemoveMarks (stages 5 to 7)", 4, tessevar::trimAndRemoveMarks},
      {"substitutePhrases (stage 8)", 7, tessevar::substitutePhrases},
  };
  // Each width that the processor runs; one that it lacks is not measured, since it would not
  // run.
  for (const Width width : tessevar::fast::kWidths) {
    if (!tessevar::fast::widthRuns(width)) {
      continue;
    }
    const std::string name = tessevar::fast::widthName(width);
    measured.push_back({"normalizeLine, " + name, 0, [width](LineBuffer& line) {
                          tessevar::fast::normalizeLineAt(width, line);
                        }});
    measured.push_back({"cleanLine, " + name, 0,
                        [width](LineBuffer& line) { tessevar::fast::cleanLineAt(width, line); }});
    measured.push_back({"substitutePhrases, " + name, 7, [width](LineBuffer& line) {
                          tessevar::fast::substitutePhrasesAt(width, line);
                        }});
  }
  const std::vector<Measured> stages = {
      {"decodeGlyphs", 0, tessevar::decodeGlyphs},
      {"filterCharacters", 1, tessevar::filterCharacters},
      {"markRepeatedSymbols", 2, tessevar::markRepeatedSymbols},
      {"thinTriples", 3, tessevar::thinTriples},
      {"trimLeading", 4, tessevar::trimLeading},
      {"prefixYou", 5, tessevar::prefixYou},
      {"removeMarks", 6, tessevar::removeMarks},
      {"applySubstitutions", 7, tessevar::applySubstitutions},
  };
  measured.insert(measured.end(), stages.begin(), stages.end());
  // Each benchmark's lines are made when it first runs, so that a filter that picks a few
  // needs memory for those alone.
  std::vector<std::vector<LineBuffer>> inputs(measured.size());
  for (std::size_t k = 0; k < measured.size(); ++k) {
    const Measured& m = measured[k];
    benchmark::RegisterBenchmark(m.name.c_str(), [&lines = inputs[k], m](benchmark::State& state) {
      if (lines.empty()) {
        lines = linesBefore(m.firstStage);
      }
      runOver(state, lines, m.stage);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("normalizeText (the text entry, 64 KiB chunks)", runTextEntry)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
