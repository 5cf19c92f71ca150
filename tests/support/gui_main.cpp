/*
 * Runs the tests, looking for the list flag before InitGoogleTest strips it, as listing skips the
 * GUI start.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gui_harness.hpp"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    testing::InitGoogleTest(&argc, argv);
    if (!listing) gui::start(argv[0]);
    return RUN_ALL_TESTS();
}
