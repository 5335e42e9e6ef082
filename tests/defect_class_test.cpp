// The names of the defect classes are what the bad-pixel map, the reports
// and the page show, and what a correction stage reads back: each class's
// name, and the order the outputs list them in.

#include "frame/analysis/defect_class.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

namespace {

using namespace thermal_frame;

TEST(DefectClass, NamesInTheOrderTheOutputsListThem) {
  const struct {
    DefectClass value;
    std::string_view name;
  } expected[] = {
      {DefectClass::stuck, "stuck"}, {DefectClass::noisy, "noisy"},   {DefectClass::hot, "hot"},
      {DefectClass::cold, "cold"},   {DefectClass::column, "column"}, {DefectClass::row, "row"},
      {DefectClass::weak, "weak"},   {DefectClass::strong, "strong"},
  };
  ASSERT_EQ(std::size(kDefectClasses), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(nameOf(expected[i].value), expected[i].name);
    EXPECT_EQ(kDefectClasses[i].value, expected[i].value) << "at " << i;
    EXPECT_EQ(kDefectClasses[i].name, expected[i].name) << "at " << i;
  }
}

}  // namespace
