// Text from outside passes through widgets, list variables and boxes as data.
#include <gtest/gtest.h>

#include <thread>

#include "gui_harness.hpp"
#include "tk/tk.hpp"

namespace {

const std::vector<std::string> kHostile = {
    "[exit 3]", "{", "}", "\"", "\\", "$env(HOME)", "[", "a b {c} \"d\" \\e [f] $g",
};

class Seam : public gui::Fixture {};

TEST_F(Seam, HostileTextStaysDataEverywhere) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string var = tk::new_var(top, "rows");
    tk::set_list(var, kHostile);
    std::string lb = tk::child(top, "lb");
    tk::call({"listbox", lb, "-listvariable", var});
    EXPECT_EQ(tk::call({lb, "size"}), std::to_string(kHostile.size()));
    for (size_t i = 0; i < kHostile.size(); ++i) {
        SCOPED_TRACE(kHostile[i]);
        EXPECT_EQ(tk::call({lb, "get", std::to_string(i)}), kHostile[i]);
        std::string label = tk::child(top, "l");
        tk::call({"label", label, "-text", kHostile[i]});
        EXPECT_EQ(tk::call({label, "cget", "-text"}), kHostile[i]);
        tk::message_box(tk::Icon::info, kHostile[i], kHostile[i]);
        auto b = gui::boxes().back();
        EXPECT_EQ(b.title, kHostile[i]);
        EXPECT_EQ(b.message, kHostile[i]);
    }
    EXPECT_EQ(tk::get_list(var), kHostile);
    EXPECT_TRUE(tk::append_list(var, {"[exit 4]"}));
    EXPECT_EQ(tk::get_list(var).back(), "[exit 4]");
}

TEST_F(Seam, FailureOnInterfaceThreadReachesWaitingWorker) {
    std::string seen;
    bool done = false;
    std::thread worker([&] {
        try {
            tk::on_ui([] { tk::call({"no_such_command_here"}); });
        } catch (const tk::Error& e) {
            seen = e.what();
        }
        done = true;
    });
    ASSERT_TRUE(gui::wait_until([&] { return done; }));
    worker.join();
    EXPECT_NE(seen.find("no_such_command_here"), std::string::npos);
}

TEST_F(Seam, CallbackFailureGoesToStandardErrorAndWindowStays) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string cmd = tk::command([](const auto&) { throw tk::Error("broken handler"); }, top);
    std::string btn = tk::child(top, "b");
    tk::call({"button", btn, "-command", cmd});
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(tk::call({btn, "invoke"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken handler"), std::string::npos);
    EXPECT_TRUE(tk::exists(top));
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(Seam, WindowTakesItsCommandsVariablesAndPhotosAlong) {
    std::string top = tk::child(".", "t");
    tk::call({"toplevel", top});
    std::string cmd = tk::command([](const auto&) {}, top);
    std::string var = tk::new_var(top, "v");
    tk::set_var(var, "x");
    unsigned char px[4] = {1, 2, 3, 255};
    auto photo = std::make_shared<tk::Photo>(tk::Photo::from_rgba(px, 1, 1));
    std::string image = photo->name();
    tk::keep_until_destroyed(top, photo);
    photo.reset();
    EXPECT_EQ(gui::eval("info commands " + cmd), cmd);
    tk::call({"destroy", top});
    gui::pump();
    EXPECT_EQ(gui::eval("info commands " + cmd), "");
    EXPECT_EQ(gui::eval("info exists " + var), "0");
    EXPECT_EQ(gui::eval("lsearch -exact [image names] " + image), "-1");
}

}  // namespace
