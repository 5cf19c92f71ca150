// The settings and About windows against a real Tk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/bookshelf.hpp"
#include "app/web_addresses.hpp"
#include "gui_harness.hpp"
#include "pictures/vips.hpp"
#include "tk/tk.hpp"

namespace {
namespace fs = std::filesystem;

// Written out in full, so that any change of a byte shows.
const std::string kAboutText =
    "\n"
    "        Pagrovo\n"
    "        版本v2.0beta4\n"
    "        \n"
    "        特別選用 *紅色* 作為電子書圖標!!!\n"
    "        介面靈感來自 經典書架\n"
    "        quenmark 同款圖標\n"
    "        \n"
    "        特別感謝:\n"
    "        我自己\n"
    "        超慢的網路硬蝶\n"
    "        超慢的電腦\n"
    "        Pagrovo 團隊 (程式設計)\n"
    "        Pagrovo 團隊 (介面設計)\n"
    "        Pagrovo 團隊 (圖示繪製)\n"
    "        Pagrovo 團隊 (測試)\n"
    "        Pagrovo 團隊 (文件)\n"
    "        \n"
    "        — Pagrovo 團隊\n"
    "        \n"
    "        ";

using test_support::crlf;
using test_support::read_bytes;

// Each test gets its own bookshelf and opens windows through its methods, then inspects them with
// Tk queries. built_by finds a window by comparing the children of "." before and after;
// built_from_button adds the error handling of a real button press, for tests where the building
// fails halfway.
class SettingsAbout : public gui::Fixture {
  protected:
    void SetUp() override {
        gui::Fixture::SetUp();
        // Built after the fixture has set root_dir, so its picture paths lie here.
        shelf = std::make_unique<bookshelf>(bookshelf::no_main_t{});
    }

    // The window that fn builds, found as the one new child of ".".
    static std::string built_by(const std::function<void()>& fn) {
        // Gives the first child that was not there before fn ran. If there is none, the failure is
        // recorded but the test goes on with an empty path, which is why callers that expect
        // trouble assert that top is not empty.
        auto before = tk::call_list({"winfo", "children", "."});
        fn();
        for (const auto& w : tk::call_list({"winfo", "children", "."}))
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
        ADD_FAILURE() << "no window built";
        return {};
    }

    // As a tool-bar button runs it: a failure ends the handler and goes to
    // standard error. Gives the window and what was written there.
    std::pair<std::string, std::string> built_from_button(void (bookshelf::*op)()) {
        // Going through a Tcl command matters: called directly, a failing op would throw out of
        // built_by and the half-built window would never be found.
        std::string handler = tk::command([&](const auto&) { (shelf.get()->*op)(); });
        testing::internal::CaptureStderr();
        std::string top = built_by([&] { tk::call({handler}); });
        std::string err = testing::internal::GetCapturedStderr();
        // Renaming to the empty string deletes a Tcl command. This one was made without an owning
        // window, so no destroy would take it along.
        tk::call({"rename", handler, ""});
        gui::pump();
        return {top, err};
    }

    // Title and size always; resizable, without an icon, only when the icon failed.
    static void expect_window(const std::string& top, const std::string& title,
                              const std::string& resizable) {
        EXPECT_EQ(tk::call({"wm", "title", top}), title);
        EXPECT_EQ(tk::call({"winfo", "parent", top}), ".");
        // Tk answers in the form 480x320+X+Y. The eight characters compared cover the size and the
        // plus sign; the position is left open.
        EXPECT_EQ(tk::call({"wm", "geometry", top}).substr(0, 8), "480x320+");
        EXPECT_EQ(tk::call({"wm", "resizable", top}), resizable);
        // Only a window whose icon failed stays resizable, and it has none.
        bool has_icon = gui::window_icon(top).find("Icon (") != std::string::npos;
        EXPECT_EQ(has_icon, resizable == "0 0") << gui::window_icon(top);
    }

    static std::vector<std::string> children(const std::string& w) {
        return tk::call_list({"winfo", "children", w});
    }
    // info is a flat list of keys and values, as in {-side right -fill x}, where "-side" gives
    // "right". A missing key and a key with nothing after it both give an empty string.
    static std::string option(const std::vector<std::string>& info, const std::string& key) {
        auto it = std::find(info.begin(), info.end(), key);
        return it == info.end() || it + 1 == info.end() ? std::string() : *(it + 1);
    }
    static std::string pack_option(const std::string& w, const std::string& key) {
        return option(tk::call_list({"pack", "info", w}), key);
    }
    // Looks exactly two levels down, in the children of each child of top, so a button placed
    // directly in top is not found.
    static std::string button_with(const std::string& top, const std::string& text) {
        for (const auto& holder : children(top))
            for (const auto& w : children(holder))
                if (tk::call({"winfo", "class", w}) == "Button" &&
                    tk::call({w, "cget", "-text"}) == text)
                    return w;
        ADD_FAILURE() << "no button " << text;
        return {};
    }

    // Focus is moved to "." first, so that finding it on the window afterwards can only be the
    // work of the button's handler.
    void press(const std::string& button) {
        tk::call({"focus", "-force", "."});
        gui::pump();
        tk::call({button, "invoke"});
        gui::pump();
    }

    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete when this returns.
    void write_config(const std::string& text) { std::ofstream(config, std::ios::binary) << text; }

    std::unique_ptr<bookshelf> shelf;
};

TEST_F(SettingsAbout, ToolBarButtonsOpenOneWindowPerPress) {
    shelf->build_main_window();
    std::string tool_bar;
    // The tool bar is a Label like main_label, so the class alone does not tell them apart.
    for (const auto& w : children("."))
        if (w != shelf->main_label && tk::call({"winfo", "class", w}) == "Label") tool_bar = w;
    ASSERT_NE(tool_bar, "");
    // Packed in this order: "關於" at the right, then the settings and the
    // refresh button at the left.
    auto packed = tk::call_list({"pack", "slaves", tool_bar});
    ASSERT_EQ(packed.size(), 3u);
    for (auto [button, title] : {std::pair{packed[0], "關於"}, std::pair{packed[1], "設定"}}) {
        SCOPED_TRACE(title);
        // The first window stays open during the second press, so two different paths mean that a
        // new window was built and the old one was not raised again.
        std::vector<std::string> opened;
        for (int press = 0; press < 2; ++press) {
            opened.push_back(built_by([&] { tk::call({button, "invoke"}); }));
            EXPECT_EQ(tk::call({"wm", "title", opened.back()}), title);
        }
        EXPECT_NE(opened[0], opened[1]);
    }
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(SettingsAbout, AboutShowsTheTextByteForByteAndAPictureOf230) {
    std::string top = built_by([&] { shelf->about_window(); });
    gui::pump();
    expect_window(top, "關於", "0 0");
    // quenmark.ico is 32 x 32, bookshelf.ico 256 x 256.
    EXPECT_NE(gui::window_icon(top).find("Icon (32 x 32)"), std::string::npos);

    // winfo children lists in stacking order, lowest first, and a new widget goes on top. The
    // picture therefore has to be created before the text.
    auto kids = children(top);
    ASSERT_EQ(kids.size(), 2u);
    const std::string& picture = kids[0];
    const std::string& text = kids[1];

    std::string shown = tk::call({text, "cget", "-text"});
    EXPECT_EQ(shown, kAboutText);
    // The text ends in a line of eight spaces with no newline after it, so its 21 lines hold 20
    // newlines.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 20);
    EXPECT_EQ(tk::call({text, "cget", "-font"}), "Arial 10");
    EXPECT_EQ(tk::call({text, "cget", "-justify"}), "center");
    auto place = tk::call_list({"place", "info", text});
    EXPECT_EQ(option(place, "-x"), "0");
    EXPECT_EQ(option(place, "-y"), "0");
    // An empty -width or -height means that place sets no size and the label keeps the one it asks
    // for.
    EXPECT_EQ(option(place, "-width"), "");
    EXPECT_EQ(option(place, "-height"), "");

    std::string photo = tk::call({picture, "cget", "-image"});
    ASSERT_NE(photo, "");
    EXPECT_EQ(tk::call({"image", "width", photo}), "230");
    EXPECT_EQ(tk::call({"image", "height", photo}), "230");
    EXPECT_EQ(pack_option(picture, "-side"), "right");

    // The photo goes with its window.
    tk::call({"destroy", top});
    gui::pump();
    EXPECT_EQ(tk::call({"lsearch", "-exact", tk::call({"image", "names"}), photo}), "-1");
}

TEST_F(SettingsAbout, AboutPictureIs230WhateverTheFileHolds) {
    // A wide PNG in place of the icon: the library tells the format by content.
    auto wide = vips::VImage::black(300, 40, vips::VImage::option()->set("bands", 3)) + 128;
    // Adding 128 gives a wider number format than the image began with, so it is cast back to 8
    // bits before saving. Scaled with its proportions kept, 300 x 40 would become about 230 x 31,
    // so a result of 230 x 230 shows that the shape is not kept.
    wide.cast(VIPS_FORMAT_UCHAR).pngsave((dir / "assets" / "bookshelf.ico").c_str());
    std::string top = built_by([&] { shelf->about_window(); });
    std::string photo = tk::call({children(top).at(0), "cget", "-image"});
    EXPECT_EQ(tk::call({"image", "width", photo}), "230");
    EXPECT_EQ(tk::call({"image", "height", photo}), "230");
}

TEST_F(SettingsAbout, AboutWithoutItsIconStaysEmptyAndResizable) {
    fs::remove(dir / "assets" / "quenmark.ico");
    // The handler stops at the icon, after the window exists but before it is made fixed in size
    // or filled, which is the state checked below.
    auto [top, err] = built_from_button(&bookshelf::about_window);
    ASSERT_NE(top, "");
    EXPECT_NE(err.find("quenmark.ico"), std::string::npos) << err;
    expect_window(top, "關於", "1 1");
    EXPECT_TRUE(children(top).empty());
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(SettingsAbout, AboutWithAnUnreadablePictureHasTitleIconAndSizeOnly) {
    // Replaces the contents but leaves the file in place. The window's icon is another file, so
    // that step still succeeds and the window is already fixed in size when the picture fails.
    std::ofstream(dir / "assets" / "bookshelf.ico", std::ios::binary) << "not a picture";
    auto [top, err] = built_from_button(&bookshelf::about_window);
    ASSERT_NE(top, "");
    EXPECT_NE(err, "");
    expect_window(top, "關於", "0 0");
    // Not even the text label may exist, so the picture has to be read before any widget is
    // created.
    EXPECT_TRUE(children(top).empty());
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(SettingsAbout, SettingsWindowLooksAsBuilt) {
    std::string top = built_by([&] { shelf->settings_window(); });
    gui::pump();
    expect_window(top, "設定", "0 0");
    EXPECT_NE(gui::window_icon(top).find("Icon (256 x 256)"), std::string::npos);

    auto kids = children(top);
    ASSERT_EQ(kids.size(), 1u);
    const std::string& layout = kids[0];
    EXPECT_EQ(tk::call({"winfo", "class", layout}), "Label");
    EXPECT_EQ(tk::call({layout, "cget", "-text"}), "");
    EXPECT_EQ(pack_option(layout, "-side"), "top");
    EXPECT_EQ(pack_option(layout, "-fill"), "x");

    // A button with no options set serves as the measure for the default look, as Tk's defaults
    // can differ between systems. It is made after the children were counted, so it does not
    // disturb that check.
    std::string plain = tk::call({"button", tk::child(top, "plain")});
    for (auto [text, side] : {std::pair{"清理設定檔", "left"}, std::pair{"更換主題", "right"}}) {
        SCOPED_TRACE(text);
        std::string b = button_with(top, text);
        EXPECT_EQ(tk::call({"winfo", "parent", b}), layout);
        EXPECT_EQ(tk::call({b, "cget", "-padx"}), "10");
        EXPECT_EQ(tk::call({b, "cget", "-pady"}), "10");
        EXPECT_EQ(pack_option(b, "-side"), side);
        // Tk has two paddings of the same name: cget gives the space inside the button, pack info
        // the space around it.
        EXPECT_EQ(pack_option(b, "-padx"), "10");
        EXPECT_EQ(pack_option(b, "-pady"), "10");
        for (const char* k : {"-relief", "-borderwidth", "-background", "-foreground", "-font"})
            EXPECT_EQ(tk::call({b, "cget", k}), tk::call({plain, "cget", k})) << k;
    }
}

TEST_F(SettingsAbout, SettingsWithoutItsIconStaysEmptyAndResizable) {
    // File names may be case-sensitive, so both spellings are removed. fs::remove returns false
    // for a file that does not exist and does not throw.
    fs::remove(dir / "assets" / "Bookshelf.ico");
    fs::remove(dir / "assets" / "bookshelf.ico");
    auto [top, err] = built_from_button(&bookshelf::settings_window);
    ASSERT_NE(top, "");
    // The first letter is left out so that either spelling in the message matches.
    EXPECT_NE(err.find("ookshelf.ico"), std::string::npos) << err;
    expect_window(top, "設定", "1 1");
    EXPECT_TRUE(children(top).empty());
}

TEST_F(SettingsAbout, ResetWritesTheDefaultTextAndKeepsTheListInMemory) {
    write_config(crlf(data) + "Add>{A}~{/books/a}\r\nAdd>{B}~{/books/b}\r\n");
    shelf->book_name_list = {"A", "B"};
    shelf->book_executable_list = {"/books/a", "/books/b"};
    std::string top = built_by([&] { shelf->settings_window(); });
    // The second round resets a file that already holds the default text: it must succeed again
    // and leave the same bytes, with nothing appended.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        gui::clear_boxes();
        press(button_with(top, "清理設定檔"));
        EXPECT_EQ(read_bytes(config), crlf(data));
        auto boxes = gui::boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, "info");
        EXPECT_EQ(boxes[0].title, "資訊");
        EXPECT_EQ(boxes[0].message, "清理設定檔成功!");
        // press had moved the focus to ".", so the handler must have brought it back to the
        // settings window.
        EXPECT_EQ(tk::call({"focus"}), top);
    }
    // The reset touches only the file; both lists still hold their two books, in the same order.
    EXPECT_EQ(shelf->book_name_list, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(shelf->book_executable_list, (std::vector<std::string>{"/books/a", "/books/b"}));
}

TEST_F(SettingsAbout, ResetOfAMissingFileFailsAndALaterPressTriesAgain) {
    fs::remove(config);
    std::string top = built_by([&] { shelf->settings_window(); });
    press(button_with(top, "清理設定檔"));
    auto boxes = gui::boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].title, "錯誤");
    // rfind with position 0 tests for a prefix. The size check after it requires something to
    // follow the fixed words, namely the reason for the failure.
    EXPECT_EQ(boxes[0].message.rfind("清理設定檔失敗! ", 0), 0u) << boxes[0].message;
    EXPECT_GT(boxes[0].message.size(), std::string("清理設定檔失敗! ").size());
    // A failed reset must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(config));
    EXPECT_NE(tk::call({"focus"}), top);
    EXPECT_TRUE(tk::exists(top));

    // The same window and button are used again once the file is back, so a failure must not leave
    // the button dead.
    write_config("# by hand\r\n");
    gui::clear_boxes();
    press(button_with(top, "清理設定檔"));
    ASSERT_EQ(gui::boxes().size(), 1u);
    EXPECT_EQ(gui::boxes()[0].message, "清理設定檔成功!");
    EXPECT_EQ(read_bytes(config), crlf(data));
}

TEST_F(SettingsAbout, ThemeButtonOpensTheSameAddressEveryPress) {
    // A stand-in for the desktop's opener, found first on PATH.
    fs::path bin = dir / "bin", calls = dir / "opened";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" + calls.string() + "\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

    std::string top = built_by([&] { shelf->settings_window(); });
    std::string theme = button_with(top, "更換主題");
    const std::string expected = "1|" + std::string(web::theme_address) + "\n";
    for (int presses = 1; presses <= 3; ++presses) {
        press(theme);
        std::string want;
        for (int i = 0; i < presses; ++i) want += expected;
        // The opener is a separate process and may write its line after the press has returned, so
        // the file is polled. Comparing all of it also catches a press that opened the address
        // twice.
        EXPECT_TRUE(gui::wait_until([&] { return read_bytes(calls) == want; }))
            << read_bytes(calls);
    }
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(gui::boxes().empty());
    EXPECT_TRUE(tk::exists(top));
}

TEST_F(SettingsAbout, ThemeButtonWithoutABrowserShowsNothing) {
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // This test puts nothing into that folder, so a search along PATH finds no opener there.
    setenv("PATH", (dir / "empty").c_str(), 1);
    std::string top = built_by([&] { shelf->settings_window(); });
    testing::internal::CaptureStderr();
    press(button_with(top, "更換主題"));
    std::string err = testing::internal::GetCapturedStderr();
    // PATH is restored before the checks, so the change does not reach the tests that run later in
    // this process.
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(gui::boxes().empty());
    EXPECT_TRUE(tk::exists(top));
}

}  // namespace
