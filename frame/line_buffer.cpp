/*
 * Edits the line in place inside its fixed cells, cutting whatever passes kMaxLineLength so that
 * the length fits its one byte.
 */
#include "frame/line_buffer.h"

#include <algorithm>
#include <cstring>

namespace tessevar {

void LineBuffer::assign(std::string_view bytes) {
  const std::size_t kept = std::min<std::size_t>(bytes.size(), kMaxLineLength);
  std::memcpy(cells_.data(), bytes.data(), kept);
  length_ = static_cast<std::uint8_t>(kept);
}

int LineBuffer::findFirst(std::string_view pattern) const {
  // The search would find an empty pattern at offset 0, giving position 1 instead of 0.
  if (pattern.empty()) {
    return 0;
  }
  const std::size_t found = text().find(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

void LineBuffer::deleteAt(int pos, int count) {
  if (count <= 0 || pos <= 0 || pos > length_) {
    return;
  }
  // With length 5 and pos 4, two characters remain, so a count of 9 removes 2.
  const int removed = std::min(count, length_ - pos + 1);
  const int start = pos - 1;
  std::memmove(cells_.data() + start, cells_.data() + start + removed,
               static_cast<std::size_t>(length_ - start - removed));
  length_ = static_cast<std::uint8_t>(length_ - removed);
}

void LineBuffer::insertAt(std::string_view text, int pos) {
  const int head = std::clamp(pos, 1, length_ + 1) - 1;
  const int room = kMaxLineLength - head;
  const int textKept = static_cast<int>(std::min(text.size(), static_cast<std::size_t>(room)));
  // For 10 bytes at pos 11 of a 250-character line, room is 245 and 235 of the 240 tail bytes
  // stay.
  const int tailKept = std::min(length_ - head, room - textKept);
  // The tail moves first, because the text then overwrites its old cells.
  std::memmove(cells_.data() + head + textKept, cells_.data() + head,
               static_cast<std::size_t>(tailKept));
  std::memcpy(cells_.data() + head, text.data(), static_cast<std::size_t>(textKept));
  length_ = static_cast<std::uint8_t>(head + textKept + tailKept);
}

}  // namespace tessevar
