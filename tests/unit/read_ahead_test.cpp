// Pictures read ahead are taken only while their file is as it was read.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pictures.hpp"
#include "pictures/pictures.hpp"
#include "temp_dir.hpp"

namespace {

using ReadAhead = test_support::TempDirTest;

// Waits until the workers have read the picture; fails after a minute.
bool read_by_a_worker(const pictures::request& r) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!pictures::read_ahead_done(r)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(ReadAhead, AnUnchangedFileIsTakenOnce) {
    test_support::write_png(dir / "same.png", 2, 1, {255, 0, 0, 255});
    const pictures::request r{(dir / "same.png").string(), 0, 0};
    pictures::read_ahead({r});
    ASSERT_TRUE(read_by_a_worker(r));
    auto p = pictures::take(r);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->rgba, (std::vector<unsigned char>{255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_FALSE(pictures::take(r));
}

TEST_F(ReadAhead, AFileChangedAfterItsReadIsNotTaken) {
    const pictures::request scaled{(dir / "changed.png").string(), 4, 4};
    const pictures::request natural{(dir / "changed.png").string(), 0, 0};
    test_support::write_png(dir / "changed.png", 2, 1, {255, 0, 0, 255});
    pictures::read_ahead({scaled, natural});
    ASSERT_TRUE(read_by_a_worker(scaled));
    ASSERT_TRUE(read_by_a_worker(natural));
    // Another size, so another length whatever the clock's grain.
    test_support::write_noise_png(dir / "changed.png", 30, 20);
    EXPECT_FALSE(pictures::take(scaled));
    EXPECT_FALSE(pictures::take(natural));
}

}  // namespace
