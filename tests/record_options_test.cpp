// thermal-record's --help against the options it reads.

#include "record/options.h"

#include <gtest/gtest.h>

#include "tests/option_help.h"

namespace {

using namespace thermal_record;

TEST(RecordOptions, HelpNamesEveryOptionOnce) {
  Options o;
  const Option* const ownOptions[] = {&kHelpOption, &kVersionOption};
  EXPECT_EQ(optionsListed(usage()), optionNames(optionRows(o), ownOptions));
}

}  // namespace
