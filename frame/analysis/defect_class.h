// The classes a defective pixel is put in, and the one name each goes by in
// every output: the reports, the bad-pixel map and the page.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace thermal_frame {

enum class DefectClass { stuck, noisy, hot, cold, column, row, weak, strong };

// Every class with its name, in the order the outputs list them: a
// recording's pixels, the pixels of its line defects, then the pixels whose
// response to two targets is out of bounds.
struct DefectClassName {
  DefectClass value;
  std::string_view name;
};
inline constexpr DefectClassName kDefectClasses[] = {
    {DefectClass::stuck, "stuck"}, {DefectClass::noisy, "noisy"},   {DefectClass::hot, "hot"},
    {DefectClass::cold, "cold"},   {DefectClass::column, "column"}, {DefectClass::row, "row"},
    {DefectClass::weak, "weak"},   {DefectClass::strong, "strong"}};

constexpr std::string_view nameOf(DefectClass value) {
  return kDefectClasses[static_cast<std::size_t>(value)].name;
}

// The table is indexed by the enumeration.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kDefectClasses); ++i) {
    if (static_cast<std::size_t>(kDefectClasses[i].value) != i) return false;
  }
  return std::size(kDefectClasses) == static_cast<std::size_t>(DefectClass::strong) + 1;
}());

}  // namespace thermal_frame
