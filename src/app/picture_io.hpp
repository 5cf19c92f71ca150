// Forwards to pictures/vips.hpp for tests/support/gui_harness.cpp, which
// another branch edits at the same time; goes once that file includes
// pictures/vips.hpp itself.
#pragma once

#include "pictures/vips.hpp"
