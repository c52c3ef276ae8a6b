#pragma once

#include <array>
#include <string_view>

#include "frame/line_buffer.h"

namespace tessevar {

// One row of the phrase table: every occurrence of `pattern` that the row reaches is replaced
// by `replacement`. Spaces at either end are part of the strings.
struct SubstitutionRule {
  std::string_view pattern;
  std::string_view replacement;
};

inline constexpr std::size_t kSubstitutionRows = 37;

using SubstitutionTable = std::array<SubstitutionRule, kSubstitutionRows>;

// The rows in the order they are applied. Order matters: longer forms come before the forms
// they contain ("kozme" and "koz" before "ko", "mastah" before "masta", "phun" before "fon"),
// and each row sees what the rows before it inserted. "rz" and "iz" stand twice on purpose:
// the second copy catches one occurrence that the first left behind its fence.
inline constexpr SubstitutionTable kSubstitutionTable = {{
    {"kewl", "cool"},      //  1
    {"itz", "it is"},      //  2
    {"eleet", "elite"},    //  3
    {"mastah", "master"},  //  4
    {"masta", "master"},   //  5
    {"skool", "school"},   //  6
    {"fuk", "fuck"},       //  7
    {"thru", "through"},   //  8
    {"kozme", "cosme"},    //  9
    {"azz", "ass"},        // 10
    {" u ", " you "},      // 11
    {" u,", " you,"},      // 12
    {" u.", " you."},      // 13
    {" u'", " you'"},      // 14
    {" ur", " your"},      // 15
    {"cuz", "because"},    // 16
    {"koz", "because"},    // 17
    {"phun", "fun"},       // 18
    {"ez", "es"},          // 19
    {"rz", "rs"},          // 20
    {"oz", "os"},          // 21
    {"ko", "co"},          // 22
    {"kz", "ks"},          // 23
    {"zt", "st"},          // 24
    {"iz", "is"},          // 25
    {"kr", "cr"},          // 26
    {"ka", "ca"},          // 27
    {"rz", "rs"},          // 28
    {"dz", "ds"},          // 29
    {"lz", "ls"},          // 30
    {"uz", "us"},          // 31
    {"yz", "ys"},          // 32
    {"nz", "ns"},          // 33
    {"fon", "phon"},       // 34
    {" da ", " the "},     // 35
    {"'z", "'s"},          // 36
    {"iz", "is"},          // 37
}};

inline constexpr std::size_t kLongestPattern = 6;

// Every pattern has 2 to 6 characters and every replacement 2 to 7, well within a line. A row
// left out of the list above would stand as an empty pattern at the end, which fails this too.
constexpr bool rowsHaveTheirShape(const SubstitutionTable& table) {
  for (const SubstitutionRule& rule : table) {
    if (rule.pattern.size() < 2 || rule.pattern.size() > kLongestPattern ||
        rule.replacement.size() < 2 || rule.replacement.size() > 7) {
      return false;
    }
  }
  return true;
}

static_assert(rowsHaveTheirShape(kSubstitutionTable));

}  // namespace tessevar
