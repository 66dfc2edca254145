#pragma once

// The GL state that every drawing pass of the client leaves behind: blending
// off, depth writes on, depth test on, program point size off. Tests of a pass
// set it up with applyRestoredPassState, run the pass and check it with
//     EXPECT_TRUE(Mossgrid::Test::isRestoredPassState());

#include <gtest/gtest.h>

namespace Mossgrid::Test {

void applyRestoredPassState();

// Names every flag that differs from the restored state.
::testing::AssertionResult isRestoredPassState();

} // namespace Mossgrid::Test
