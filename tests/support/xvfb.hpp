// A display for tests: Xvfb of our own when none is set.
#pragma once

namespace test_support {
// Makes sure DISPLAY names a running X server; starts Xvfb when it is unset.
void ensure_display();
}  // namespace test_support
