#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessevar {

// The most characters that a line, a table string or any intermediate result can hold.
inline constexpr int kMaxLineLength = 255;

// What a look outside the line finds: a value that equals no byte.
inline constexpr int kNoCharacter = -1;

// The one line that the filter works on: 0 to kMaxLineLength bytes, positions counted from 1.
// Bytes are kept as they came, compared as unsigned values. Cells beyond the length are never
// read, so what a longer earlier line left there cannot reach a later one.
class LineBuffer {
 public:
  int length() const { return length_; }

  // The byte at pos (0 to 255), or kNoCharacter when pos lies outside 1..length().
  int at(int pos) const {
    return pos >= 1 && pos <= length_ ? static_cast<int>(cells_[pos - 1]) : kNoCharacter;
  }

  // Overwrites the byte at pos; does nothing when pos lies outside 1..length().
  void set(int pos, unsigned char c) {
    if (pos >= 1 && pos <= length_) {
      cells_[pos - 1] = c;
    }
  }

  // The line as bytes; valid until the next change.
  std::string_view text() const { return {reinterpret_cast<const char*>(cells_.data()), length_}; }

  // Replaces the whole content with the first kMaxLineLength bytes of `bytes`.
  void assign(std::string_view bytes);

  // The cells, for the inner loops that rewrite the line in place: the first length() of them
  // are the line, and nothing beyond them may be read.
  unsigned char* data() { return cells_.data(); }
  const unsigned char* data() const { return cells_.data(); }

  // Makes the first `length` cells (0 to kMaxLineLength) the line, after they have been
  // written through data().
  void setLength(int length) {
    length_ = static_cast<std::uint8_t>(length < 0                ? 0
                                        : length > kMaxLineLength ? kMaxLineLength
                                                                  : length);
  }

  // Cuts the line to its first `length` characters; a length not below the current one
  // changes nothing.
  void truncate(int length) {
    if (length >= 0 && length < length_) {
      length_ = static_cast<std::uint8_t>(length);
    }
  }

  // The position of the leftmost occurrence of `pattern`; 0 when there is none, when the
  // pattern is empty and when it is longer than the line.
  int findFirst(std::string_view pattern) const;

  // Removes `count` characters from `pos` on, or up to the end when fewer remain. Does nothing
  // when count <= 0, pos <= 0 or pos > length().
  void deleteAt(int pos, int count);

  // Inserts `text` so that its first byte lands at `pos` (below 1 counts as 1, beyond
  // length() + 1 appends). The result keeps its first kMaxLineLength bytes: what does not fit
  // is lost from the end, first the old tail, then the end of `text`.
  void insertAt(std::string_view text, int pos);

 private:
  std::uint8_t length_ = 0;
  std::array<unsigned char, kMaxLineLength> cells_{};
};

}  // namespace tessevar
