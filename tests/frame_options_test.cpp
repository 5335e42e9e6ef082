// thermal-frame's --help against the options it reads.

#include "viewer/options.h"

#include <gtest/gtest.h>

#include "tests/option_help.h"

namespace {

using namespace thermal_frame;

TEST(FrameOptions, HelpNamesEveryOptionOnce) {
  Options o;
  const Option* const ownOptions[] = {&kHelpOption, &kVersionOption, &kEndOfOptions};
  EXPECT_EQ(optionsListed(usage()), optionNames(optionRows(o), ownOptions));
}

}  // namespace
