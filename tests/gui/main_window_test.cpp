// The main window: its widgets and options, its notes, the failures it
// reports and the background that follows the main area's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "app/web_addresses.hpp"
#include "gui_harness.hpp"
#include "pictures.hpp"

namespace fs = std::filesystem;

namespace {

// The fixture holds no bookshelf. A test constructs one with no_main_t and calls build_main_window
// itself, which leaves room to change config.ini, the assets or the background path in between.
class MainWindow : public gui::Fixture {
  protected:
    // config.ini with the given lines (CR LF), the way a user writes it.
    void write_config(const std::vector<std::string>& lines) {
        // Binary mode keeps each "\r\n" as written where text mode would turn it into "\r\r\n".
        // Opening also empties the file, so a second call replaces the configuration instead of
        // adding to it.
        std::ofstream out(dir / "config.ini", std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
    }
    // The path goes into config.ini and into the shelf's field, so the two agree. Called after the
    // build it paints nothing by itself; the field counts from the next resize_wallpaper.
    void set_background(bookshelf& shelf, const std::string& path) {
        write_config({"SetBackground>" + path});
        shelf.main_label_background_path = path;
    }
    // The main window over a 100 x 100 picture of {200, 100, 50}, laid out.
    void build_with_background(bookshelf& shelf) {
        // A flat colour stays the same however it is scaled, so tests can compare a pixel exactly,
        // such as "200 100 50" at 5,5. The file has to be there before the build, which reads it.
        test_support::write_png(dir / "bg.png", 100, 100, {200, 100, 50, 255});
        set_background(shelf, (dir / "bg.png").string());
        shelf.build_main_window();
        // Handles the events waiting after the build, so the label has its laid-out size before a
        // test compares with it.
        gui::pump();
    }
    // Tk lists the children from the lowest in the stacking order up, which is the order of
    // creation as long as none is raised. Tests rely on that when they pick a button by index.
    std::vector<std::string> children(const std::string& w) {
        return tk::call_list({"winfo", "children", w});
    }
    // The main window built without its icon: one error box naming the icon
    // file, and the start went on to all five buttons. Gives the box's text.
    std::string built_with_icon_box(const fs::path& ico) {
        bookshelf shelf{bookshelf::no_main_t{}};
        EXPECT_NO_THROW(shelf.build_main_window());
        auto b = gui::boxes();
        // Checked by hand because gtest's ASSERT macros return without a value, which a function
        // giving back a string cannot do. The early return also keeps b[0] from being read in an
        // empty list.
        if (b.size() != 1u) {
            ADD_FAILURE() << b.size() << " boxes";
            return "";
        }
        EXPECT_EQ(b[0].icon, "error");
        EXPECT_EQ(b[0].title, "錯誤");
        // rfind with position 0 can match at the very start and nowhere else, so the result 0
        // means "begins with".
        EXPECT_EQ(b[0].message.rfind("預設ico文件遺失。 ", 0), 0u) << b[0].message;
        EXPECT_NE(b[0].message.find(ico.string()), std::string::npos) << b[0].message;
        EXPECT_EQ(children(shelf.main_label).size(), 5u);
        return b[0].message;
    }
    // Tk gives option values as text, so numbers are compared as strings, "0" and not 0.
    std::string opt(const std::string& w, const std::string& option) {
        return tk::call({w, "cget", option});
    }
    // The name of the Tk image the main area shows, or "" when there is none. A new picture comes
    // under a new name, so comparing names tells whether the background was replaced.
    std::string shown_image(const bookshelf& shelf) { return opt(shelf.main_label, "-image"); }
    // Needs the name of a live image: Tk has no size to give for "".
    std::pair<int, int> image_size(const std::string& image) {
        return {std::stoi(tk::call({"image", "width", image})),
                std::stoi(tk::call({"image", "height", image}))};
    }
    // The size the label has now. It follows a wm geometry request after the events for it are
    // handled, so tests wait for it instead of reading it straight after the request.
    std::pair<int, int> label_size(const bookshelf& shelf) {
        return {std::stoi(tk::call({"winfo", "width", shelf.main_label})),
                std::stoi(tk::call({"winfo", "height", shelf.main_label}))};
    }
    // The main window over a photograph that takes a while to read.
    void build_with_large_background(bookshelf& shelf) {
        // Noise compresses badly and 3000 x 2000 is six million pixels, so reading and scaling
        // take long enough for a test to act meanwhile.
        test_support::noise(3000, 2000).write_to_file((dir / "large.jpg").string().c_str());
        set_background(shelf, (dir / "large.jpg").string());
        shelf.build_main_window();
    }
    // Pumps events until no background for a new size is on its way.
    bool settled(bookshelf& shelf) {
        // False means a background was still on its way at the time limit. A background that
        // failed to load also ends the wait, so a true result does not prove that a new picture is
        // shown.
        return gui::wait_until([&] { return !shelf.wallpaper_pending(); }, 20);
    }
    // Splits captured output into lines without their line ends. "a\n\nb" gives "a", "" and "b";
    // "a\n" gives just "a"; empty output gives no lines.
    std::vector<std::string> notes(const std::string& out) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < out.size()) {
            size_t nl = out.find('\n', at);
            // A last line without a line end runs to the end of the text. at then becomes
            // out.size() + 1, which ends the loop.
            if (nl == std::string::npos) nl = out.size();
            lines.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return lines;
    }
    void TearDown() override {
        // Tests here resize the root window, so it gets its usual size back before the base
        // fixture begins its own clean-up.
        tk::call({"wm", "geometry", ".", "1280x800"});
        gui::Fixture::TearDown();
    }
};

// build_main_window is not called here: the title and the size must already stand after
// construction.
TEST_F(MainWindow, RootWindowHasTitleAndSize) {
    bookshelf shelf{bookshelf::no_main_t{}};
    gui::pump();
    EXPECT_EQ(shelf.window, ".");
    EXPECT_EQ(tk::call({"wm", "title", "."}), "Pagrovo>第二代");
    // wm geometry answers with the position too, as in 1280x800+0+0. The position is up to the
    // window manager, so just the first eight characters are compared.
    EXPECT_EQ(tk::call({"wm", "geometry", "."}).substr(0, 8), "1280x800");
}

TEST_F(MainWindow, GridOfTheMainWindow) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    // Without an option name, rowconfigure and columnconfigure answer with a flat list: option,
    // value, option, value.
    auto row0 = tk::call_list({"grid", "rowconfigure", ".", "0"});
    auto row1 = tk::call_list({"grid", "rowconfigure", ".", "1"});
    auto col0 = tk::call_list({"grid", "columnconfigure", ".", "0"});
    // Walks that list in steps of two, so a value can't be mistaken for an option. A missing
    // option gives "?", which fails the comparison readably.
    auto get = [](const std::vector<std::string>& kv, const std::string& key) {
        for (size_t i = 0; i + 1 < kv.size(); i += 2)
            if (kv[i] == key) return kv[i + 1];
        return std::string("?");
    };
    EXPECT_EQ(get(row0, "-weight"), "1");
    // The minimum heights 750 and 50 add up to the window's 800, and the column's minimum is its
    // 1280. With weight 1 against 0, spare height goes to the main area and not to the tool bar.
    EXPECT_EQ(get(row0, "-minsize"), "750");
    EXPECT_EQ(get(row1, "-weight"), "0");
    EXPECT_EQ(get(row1, "-minsize"), "50");
    EXPECT_EQ(get(col0, "-weight"), "1");
    EXPECT_EQ(get(col0, "-minsize"), "1280");
}

TEST_F(MainWindow, MainAreaAndPictureButtons) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    const auto& ml = shelf.main_label;
    EXPECT_EQ(tk::call({"winfo", "class", ml}), "Label");
    EXPECT_EQ(tk::call({"winfo", "parent", ml}), ".");
    EXPECT_EQ(opt(ml, "-background"), "#212121");
    // No background is configured, so the label shows its plain colour and no image.
    EXPECT_EQ(opt(ml, "-image"), "");
    auto info = tk::call({"grid", "info", ml});
    EXPECT_NE(info.find("-row 0"), std::string::npos) << info;
    EXPECT_NE(info.find("-column 0"), std::string::npos) << info;
    // Tk reports the sides in the fixed order n, e, s, w, whatever order they were set in.
    EXPECT_NE(info.find("-sticky nesw"), std::string::npos) << info;

    struct expected {
        const char* caption;
        int size;
    };
    // In column order, since the index in this table is also the expected grid column. size is the
    // side of the square picture in pixels; the last two are slightly smaller.
    const expected table[] = {
        {"OpenBook", 100},  {"新增電子書", 100},    {"快速搜索", 100},
        {"打開瀏覽器", 95}, {"緩存電子書檔案", 95},
    };
    auto buttons = children(ml);
    // Fatal, because the loop below reads buttons[0] to buttons[4].
    ASSERT_EQ(buttons.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& b = buttons[i];
        SCOPED_TRACE(table[i].caption);
        EXPECT_EQ(tk::call({"winfo", "class", b}), "Button");
        EXPECT_EQ(opt(b, "-text"), table[i].caption);
        EXPECT_EQ(image_size(opt(b, "-image")), std::make_pair(table[i].size, table[i].size));
        EXPECT_EQ(opt(b, "-borderwidth"), "0");
        EXPECT_EQ(opt(b, "-compound"), "top");
        EXPECT_EQ(opt(b, "-highlightthickness"), "0");
        EXPECT_EQ(opt(b, "-background"), "#212121");
        EXPECT_EQ(opt(b, "-foreground"), "white");
        EXPECT_EQ(opt(b, "-relief"), "raised");  // Tk's default
        EXPECT_NE(gui::eval("info commands " + opt(b, "-command")), "");
        auto g = tk::call({"grid", "info", b});
        EXPECT_NE(g.find("-row 0"), std::string::npos) << g;
        EXPECT_NE(g.find("-column " + std::to_string(i)), std::string::npos) << g;
        EXPECT_NE(g.find("-padx 40"), std::string::npos) << g;
        EXPECT_NE(g.find("-pady 10"), std::string::npos) << g;
    }
}

TEST_F(MainWindow, ToolBarWithSettingsRefreshAndAbout) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    auto top = children(".");
    std::string tool_bar;
    // The tool bar is found as the child of the root window that is a Label but not main_label.
    for (const auto& w : top)
        if (w != shelf.main_label && tk::call({"winfo", "class", w}) == "Label") tool_bar = w;
    ASSERT_FALSE(tool_bar.empty());
    EXPECT_EQ(opt(tool_bar, "-background"), "#000b45");
    auto g = tk::call({"grid", "info", tool_bar});
    EXPECT_NE(g.find("-row 1"), std::string::npos) << g;
    EXPECT_NE(g.find("-column 0"), std::string::npos) << g;
    EXPECT_NE(g.find("-sticky nesw"), std::string::npos) << g;

    // pack slaves answers in packing order and not in screen order: about comes first in the list
    // although it stands at the right edge.
    auto packed = tk::call_list({"pack", "slaves", tool_bar});
    ASSERT_EQ(packed.size(), 3u);
    const auto &about = packed[0], &setting = packed[1], &refresh = packed[2];
    EXPECT_EQ(opt(about, "-text"), "關於");
    EXPECT_EQ(opt(about, "-image"), "");
    EXPECT_NE(tk::call({"pack", "info", about}).find("-side right"), std::string::npos);
    EXPECT_NE(tk::call({"pack", "info", about}).find("-padx 0"), std::string::npos);
    for (const auto& b : {about, setting, refresh}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(opt(b, "-padx"), "10");
        EXPECT_EQ(opt(b, "-pady"), "10");
        EXPECT_EQ(opt(b, "-borderwidth"), "2");
        EXPECT_EQ(opt(b, "-relief"), "groove");
        EXPECT_EQ(opt(b, "-background"), "#85e2ff");
        EXPECT_EQ(opt(b, "-foreground"), "black");
        EXPECT_NE(gui::eval("info commands " + opt(b, "-command")), "");
    }
    for (const auto& b : {setting, refresh}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(image_size(opt(b, "-image")), std::make_pair(32, 32));
        auto p = tk::call({"pack", "info", b});
        EXPECT_NE(p.find("-side left"), std::string::npos) << p;
        EXPECT_NE(p.find("-padx 10"), std::string::npos) << p;
    }
    // Settings stands left of refresh.
    gui::pump();
    // Both are packed to the left, so the laid-out x positions are what shows which comes first.
    // They are known once the pump has let the packer run.
    EXPECT_LT(std::stoi(tk::call({"winfo", "x", setting})),
              std::stoi(tk::call({"winfo", "x", refresh})));
}

TEST_F(MainWindow, NotesOnStandardOutputInOrder) {
    bookshelf shelf{bookshelf::no_main_t{}};
    // Capturing starts after the constructor, so the list below concerns the notes of
    // build_main_window alone.
    testing::internal::CaptureStdout();
    shelf.build_main_window();
    auto lines = notes(testing::internal::GetCapturedStdout());
    // No config.ini is written beforehand, so the note about creating it belongs in the list.
    const std::vector<std::string> want = {
        "[info]正在設定icon中...",
        "[err]設定黑色標題欄失敗 dwmapi is not available",
        "[info]正在建立配置檔案...",
        "[info]主版面加載中...",
    };
    // The wanted notes must come in this order, but other lines may stand between them. at moves
    // on when the line it waits for turns up: if the second note is missing, at stays at 1 and the
    // later ones don't count either.
    size_t at = 0;
    for (const auto& l : lines)
        if (at < want.size() && l == want[at]) ++at;
    EXPECT_EQ(at, want.size()) << testing::PrintToString(lines);
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(MainWindow, NoConfigCreatingNoteWhenTheFileExists) {
    // A comment line and nothing else: the file exists, so it needs no creating, and it names no
    // background, so neither note may appear.
    write_config({"# nothing"});
    bookshelf shelf{bookshelf::no_main_t{}};
    testing::internal::CaptureStdout();
    shelf.build_main_window();
    auto out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[info]正在建立配置檔案..."), std::string::npos) << out;
    EXPECT_EQ(out.find("[info]檢測到可用背景! 套用中..."), std::string::npos) << out;
}

TEST_F(MainWindow, WindowIconIsSetFromTheIco) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    auto icon = gui::window_icon(".");
    // The failure text is cut to 200 characters, so a long description of the icon doesn't flood
    // the log.
    EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon.substr(0, 200);
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(MainWindow, MissingIconIsReportedAndStartGoesOn) {
    const fs::path ico = dir / "assets" / "quenmark.ico";
    // The picture files stay, so the icon is the one thing that can go wrong in this build.
    fs::remove(ico);
    const std::string message = built_with_icon_box(ico);
    // Longer than the fixed opening: some text about the cause has to follow it.
    EXPECT_GT(message.size(), std::string("預設ico文件遺失。 ").size());
    // The library's text once, on the one line.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // built_with_icon_box has already checked that the path occurs. A second search, starting one
    // character later, must find nothing, or the file would be named twice.
    const size_t first = message.find(ico.string());
    EXPECT_EQ(message.find(ico.string(), first + 1), std::string::npos) << message;
}

// An icon file cut short or of another kind: the same box as a missing one.
class DamagedIcon : public MainWindow, public testing::WithParamInterface<int> {
  protected:
    // The shipped icon cut to its first n bytes; -1: a text file instead.
    void damage(const fs::path& ico) {
        std::ifstream in(ico, std::ios::binary);
        // The empty braces are the end-of-stream iterator. The extra parentheses around the first
        // iterator keep the line from being read as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Closed before the same file is opened again for writing.
        in.close();
        // substr with a count at or beyond the file's size would give the whole icon back
        // undamaged, so the positive parameters have to stay below that size.
        bytes = GetParam() < 0 ? "not an icon\n" : bytes.substr(0, GetParam());
        std::ofstream(ico, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_P(DamagedIcon, IsReportedAndStartGoesOn) {
    const fs::path ico = dir / "assets" / "quenmark.ico";
    damage(ico);
    built_with_icon_box(ico);
}

// The check that comes before Tk's own reading where Tk reads ICO files.
TEST_P(DamagedIcon, FailsTheCheckNamingTheFile) {
    const fs::path ico = dir / "assets" / "quenmark.ico";
    // The untouched icon passes first, so the failure below can come from nothing but the damage.
    EXPECT_NO_THROW(check_icon_file(ico.string()));
    damage(ico);
    try {
        check_icon_file(ico.string());
        FAIL() << "a damaged icon passed";
    } catch (const tk::Error& e) {
        // The error text must open with the path, a colon and a space.
        EXPECT_EQ(std::string(e.what()).rfind(ico.string() + ": ", 0), 0u) << e.what();
    }
}

// Three lengths to cut to, in bytes, and -1 for the text file. Six bytes leave the ICO header with
// no entry after it.
INSTANTIATE_TEST_SUITE_P(Each, DamagedIcon, testing::Values(100, 300, 6, -1));

// A missing file passes this check without an error. MissingIconIsReportedAndStartGoesOn shows
// that the build still reports it.
TEST_F(MainWindow, CheckLeavesAMissingIconToTheToolkit) {
    EXPECT_NO_THROW(check_icon_file((dir / "assets" / "none.ico").string()));
}

TEST_F(MainWindow, FileNamedAssetsGivesIconBoxThenFailsAtFirstButton) {
    fs::remove_all(dir / "assets");
    // With a plain file in the folder's place, no path below assets can be opened. The temporary
    // stream closes at the end of the statement, so the file is complete before the build.
    std::ofstream(dir / "assets") << "not a folder";
    bookshelf shelf{bookshelf::no_main_t{}};
    try {
        shelf.build_main_window();
        FAIL() << "built without pictures";
    } catch (const tk::Error& e) {
        // The failing picture's name shows how far the build came: past the icon, whose failure is
        // only reported, to the first button, whose failure ends the build.
        EXPECT_NE(std::string(e.what()).find("open_book.png"), std::string::npos) << e.what();
    }
    auto b = gui::boxes();
    // One box, from the icon. The missing button picture is thrown to the caller and opens no box.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].message.rfind("預設ico文件遺失。 ", 0), 0u);
}

// A missing button picture is treated unlike a missing icon: build_main_window throws tk::Error
// instead of showing a box and going on.
class MissingButtonPicture : public MainWindow, public testing::WithParamInterface<const char*> {};

TEST_P(MissingButtonPicture, FailsWithTheLibraryText) {
    fs::remove(dir / "assets" / GetParam());
    bookshelf shelf{bookshelf::no_main_t{}};
    try {
        shelf.build_main_window();
        FAIL() << "built without " << GetParam();
    } catch (const tk::Error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(gui::boxes().empty());
}

// Five pictures for the main area's buttons and two for the tool bar's. The about button has no
// picture.
INSTANTIATE_TEST_SUITE_P(Each, MissingButtonPicture,
                         testing::Values("open_book.png", "add_book.png", "search_icon.png",
                                         "beach_ball.png", "download.png", "settings_icon.png",
                                         "refresh.png"));

TEST_F(MainWindow, BackgroundShownAtStartUp) {
    test_support::write_png(dir / "bg.png", 100, 100, {10, 200, 30, 255});
    bookshelf shelf{bookshelf::no_main_t{}};
    set_background(shelf, (dir / "bg.png").string());
    testing::internal::CaptureStdout();
    shelf.build_main_window();
    auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[info]檢測到可用背景! 套用中...\n"), std::string::npos) << out;
    auto img = shown_image(shelf);
    ASSERT_NE(img, "");
    // The size of the main area at start: the full width and the 750 of row 0. The 100 x 100
    // picture is stretched to it, not kept in proportion.
    EXPECT_EQ(image_size(img), std::make_pair(1280, 750));
    // The middle pixel, 1280 / 2 and 750 / 2. Tk answers with red, green and blue; the opacity 255
    // is not part of it.
    EXPECT_EQ(tk::call({img, "get", "640", "375"}), "10 200 30");
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(MainWindow, BackgroundNamedInOtherLettersIsFoundAtStartUpAsOnResize) {
    // Only bg100.png is on disk; the configuration names BG100.PNG.
    test_support::write_png(dir / "bg100.png", 100, 100, {10, 200, 30, 255});
    bookshelf shelf{bookshelf::no_main_t{}};
    set_background(shelf, (dir / "BG100.PNG").string());
    testing::internal::CaptureStdout();
    shelf.build_main_window();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(gui::boxes().empty());
    // A background that can't be found clears this field, as MissingBackground checks, so a value
    // here means that the file was found.
    ASSERT_TRUE(shelf.main_label_background_path.has_value());
    auto img = shown_image(shelf);
    ASSERT_NE(img, "");
    EXPECT_EQ(tk::call({img, "get", "10", "10"}), "10 200 30");
    // The new size has to find the file under the same other spelling once more.
    tk::call({"wm", "geometry", ".", "1300x820"});
    ASSERT_TRUE(gui::wait_until([&] { return image_size(shown_image(shelf)).first > 1280; }, 5));
    EXPECT_EQ(image_size(shown_image(shelf)), label_size(shelf));
}

struct missing_case {
    const char* name;
    const char* path;  // relative to the test folder; "" stays empty
};

class MissingBackground : public MainWindow, public testing::WithParamInterface<missing_case> {};

TEST_P(MissingBackground, BoxThenPlainMainAreaForGood) {
    bookshelf shelf{bookshelf::no_main_t{}};
    // The first character of "" is the terminating zero, so an empty path stays empty. Joined to
    // dir it would name the test folder, which exists, and the case would no longer be about a
    // missing file.
    std::string path = *GetParam().path ? (dir / GetParam().path).string() : "";
    set_background(shelf, path);
    ASSERT_NO_THROW(shelf.build_main_window());
    auto b = gui::boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].icon, "error");
    EXPECT_EQ(b[0].title, "錯誤");
    EXPECT_EQ(b[0].message, "指定背景文件不存在!");
    // The field is cleared, so later resizes have no path to look for; the steps below rely on it.
    EXPECT_FALSE(shelf.main_label_background_path.has_value());
    EXPECT_EQ(children(shelf.main_label).size(), 5u);
    // The picture appearing later does not bring it back on a resize.
    if (!path.empty()) test_support::write_png(path, 10, 10, {1, 2, 3, 255});
    tk::call({"wm", "geometry", ".", "1300x820"});
    gui::wait_until([&] { return label_size(shelf).first > 1280; }, 5);
    EXPECT_EQ(shown_image(shelf), "");
}

// The last argument names each test after its case, such as BoxThenPlainMainAreaForGood/EmptyPath.
// gtest takes letters, digits and underscores here, and no name twice.
INSTANTIATE_TEST_SUITE_P(Each, MissingBackground,
                         testing::Values(missing_case{"MissingFile", "gone.png"},
                                         missing_case{"EmptyPath", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct unreadable_case {
    const char* name;
    // Puts the unreadable thing at the given path. It is a function because the test folder isn't
    // known yet when the cases are listed; the test calls it once dir exists.
    std::function<void(const fs::path&)> make;
};

// The path exists here but holds no usable picture. That ends the build with tk::Error, whereas a
// missing file gives a box and a plain main area.
class UnreadableBackground : public MainWindow,
                             public testing::WithParamInterface<unreadable_case> {};

TEST_P(UnreadableBackground, FailsTheBuild) {
    fs::path p = dir / "bg";
    GetParam().make(p);
    bookshelf shelf{bookshelf::no_main_t{}};
    set_background(shelf, p.string());
    try {
        shelf.build_main_window();
        FAIL() << "built with an unreadable background";
    } catch (const tk::Error& e) {
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_TRUE(gui::boxes().empty());
    // Nothing after the failing step ran.
    EXPECT_TRUE(children(shelf.main_label).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Each, UnreadableBackground,
    testing::Values(unreadable_case{"Folder", [](const fs::path& p) { fs::create_directory(p); }},
                    unreadable_case{"TextFile",
                                    [](const fs::path& p) { std::ofstream(p) << "hello\n"; }},
                    unreadable_case{"EmptyFile", [](const fs::path& p) { std::ofstream{p}; }},
                    unreadable_case{"TruncatedPng",
                                    [](const fs::path& p) {
                                        // Noise hardly compresses, so half the file still holds
                                        // the header and the cut falls in the pixel data: it
                                        // starts as a proper PNG and breaks off.
                                        test_support::write_noise_png(p, 300, 300);
                                        fs::resize_file(p, fs::file_size(p) / 2);
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, BackgroundFollowsEveryResizeExactly) {
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_background(shelf);
    // Larger, then smaller, then wider but lower, so both growing and shrinking are covered.
    for (const char* geometry : {"1400x900", "1300x850", "1500x820"}) {
        SCOPED_TRACE(geometry);
        tk::call({"wm", "geometry", ".", geometry});
        std::string want = geometry;
        // "1400x900" gives 1400. This works for four-digit widths, which a new entry in the list
        // must keep to.
        int w = std::stoi(want.substr(0, 4));
        // The label's new width is awaited first. settled could otherwise return at once, before
        // the resize had even been noticed.
        ASSERT_TRUE(gui::wait_until([&] { return label_size(shelf).first == w; }, 5));
        ASSERT_TRUE(settled(shelf));
        auto img = shown_image(shelf);
        ASSERT_NE(img, "");
        EXPECT_EQ(image_size(img), label_size(shelf));
        EXPECT_EQ(tk::call({img, "get", "5", "5"}), "200 100 50");
    }
}

TEST_F(MainWindow, UnchangedFileAndSizeKeepThePicture) {
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_background(shelf);
    // Lets any redraw still due after the build finish, so that first is the name of a picture
    // that should now stay.
    shelf.resize_wallpaper();
    ASSERT_TRUE(settled(shelf));
    auto first = shown_image(shelf);
    shelf.resize_wallpaper();
    // Neither the direct call nor a configure event with the same size may start new work: nothing
    // is pending afterwards and the image name is the same.
    tk::call({"event", "generate", shelf.main_label, "<Configure>"});
    gui::pump();
    EXPECT_FALSE(shelf.wallpaper_pending());
    EXPECT_EQ(shown_image(shelf), first);
    // A new picture under the same name is read again at the next event.
    test_support::write_png(dir / "bg.png", 50, 50, {0, 0, 255, 255});
    // The file time is moved on by five seconds, because two writes in quick succession can carry
    // the same time where file times are coarse.
    fs::last_write_time(dir / "bg.png",
                        fs::last_write_time(dir / "bg.png") + std::chrono::seconds(5));
    shelf.resize_wallpaper();
    ASSERT_TRUE(settled(shelf));
    auto second = shown_image(shelf);
    EXPECT_NE(second, first);
    EXPECT_EQ(tk::call({second, "get", "5", "5"}), "0 0 255");
    // The old picture is released.
    EXPECT_EQ(gui::eval("lsearch -exact [image names] " + first), "-1");
}

TEST_F(MainWindow, VanishedBackgroundLeavesOldPictureAndReportsOnStandardError) {
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_background(shelf);
    auto before = shown_image(shelf);
    fs::remove(dir / "bg.png");
    // Capturing starts before the resize, because the error is written while the waits below
    // handle events.
    testing::internal::CaptureStderr();
    tk::call({"wm", "geometry", ".", "1350x830"});
    gui::wait_until([&] { return label_size(shelf).first == 1350; }, 5);
    // Nothing new was drawn, yet the wait must end: a failed reading counts as finished.
    EXPECT_TRUE(settled(shelf));
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Exception in Tk callback: "), std::string::npos) << err;
    EXPECT_NE(err.find("bg.png"), std::string::npos) << err;
    EXPECT_EQ(shown_image(shelf), before);
    // The old image must still exist as well, not just be named by the label.
    EXPECT_NE(gui::eval("lsearch -exact [image names] " + before), "-1");
    EXPECT_TRUE(gui::boxes().empty());
    // Every later event fails the same way.
    testing::internal::CaptureStderr();
    shelf.resize_wallpaper();
    EXPECT_TRUE(settled(shelf));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bg.png"), std::string::npos) << err;
    EXPECT_EQ(shown_image(shelf), before);
}

TEST_F(MainWindow, NoBackgroundMeansResizesChangeNothing) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    tk::call({"wm", "geometry", ".", "1400x900"});
    // Waits until the label has taken the new width, so the configure event had its chance to draw
    // something.
    gui::wait_until([&] { return label_size(shelf).first == 1400; }, 5);
    EXPECT_EQ(shown_image(shelf), "");
    EXPECT_EQ(opt(shelf.main_label, "-background"), "#212121");
}

TEST_F(MainWindow, PathGoneFromConfigurationKeepsLastPicture) {
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_background(shelf);
    auto before = shown_image(shelf);
    shelf.main_label_background_path.reset();  // what a reload without the line leaves
    tk::call({"wm", "geometry", ".", "1400x900"});
    gui::wait_until([&] { return label_size(shelf).first == 1400; }, 5);
    // The same image name means the old picture in its old size, although the label is now 1400
    // wide.
    EXPECT_EQ(shown_image(shelf), before);
}

// The background's scaling for a new size runs off the interface thread: a
// click that comes meanwhile is served before the new picture is drawn.
TEST_F(MainWindow, AClickDuringAResizeIsServedBeforeTheNewPicture) {
    // Declared before the shelf and so destroyed after it: a hang while the shelf is taken down
    // falls within its time as well.
    gui::Watchdog watchdog(60, "a click during a resize");
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_large_background(shelf);
    ASSERT_TRUE(settled(shelf));
    // A size larger than any drawn, which needs the file read again.
    shelf.main_label_background_path.reset();
    tk::call({"wm", "geometry", ".", "1600x1000"});
    ASSERT_TRUE(gui::wait_until([&] { return label_size(shelf).first == 1600; }, 5));
    const std::string before = shown_image(shelf);
    set_background(shelf, (dir / "large.jpg").string());
    // Doubles as the sign that the click was served. That works because a picture is shown by
    // then, so its name can't be empty.
    std::string at_click;
    const std::string button = tk::child(shelf.main_label, "clicker");
    const std::string clicked = tk::command([&](const auto&) { at_click = shown_image(shelf); });
    tk::call({"button", button, "-command", clicked});
    // place keeps the extra button out of the grid, so the five picture buttons and the label's
    // size are left alone.
    tk::call({"place", button, "-x", "0", "-y", "300"});
    gui::pump();
    shelf.resize_wallpaper();  // as the configure event's handler does
    // The events are queued behind those already waiting instead of being handled on the spot.
    // <Enter> has to come first, because a Tk button reacts to a press only with the pointer
    // inside it.
    for (const char* e : {"<Enter>", "<ButtonPress-1>", "<ButtonRelease-1>"})
        tk::call({"event", "generate", button, e, "-x", "2", "-y", "2", "-when", "tail"});
    ASSERT_TRUE(gui::wait_until([&] { return !at_click.empty(); }, 10));
    // The click saw the old picture, so it was served while the new one was still being made.
    EXPECT_EQ(at_click, before);
    ASSERT_TRUE(settled(shelf));
    EXPECT_NE(shown_image(shelf), before);
    EXPECT_EQ(image_size(shown_image(shelf)), label_size(shelf));
    tk::call({"destroy", button});
    // Renaming to "" deletes the Tcl command. Its lambda refers to at_click and shelf, so it goes
    // before they do, and after the button that uses it.
    tk::call({"rename", clicked, ""});
}

// Sizes asked for one after another while a picture is being made: what is
// drawn last is the newest size, and no older one comes after it.
TEST_F(MainWindow, OnlyTheNewestSizeIsDrawnLast) {
    gui::Watchdog watchdog(60, "resizes in a row");
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_large_background(shelf);
    ASSERT_TRUE(settled(shelf));
    std::vector<std::pair<int, int>> drawn;
    const std::string record = tk::command([&](const std::vector<std::string>& args) {
        // args: the command's words, then "enter"
        if (args.size() >= 2 && args[0].find("-image") != std::string::npos)
            drawn.push_back(image_size(shown_image(shelf)));
    });
    // A leave trace runs after the label's command has taken effect, so record reads the new
    // image. A cget -image by the test would be traced too, which is why the waits below look at
    // winfo sizes and not at shown_image.
    tk::call({"trace", "add", "execution", shelf.main_label, "leave", record});
    for (const char* geometry : {"1700x1000", "1500x900", "1800x1100", "1400x850"}) {
        tk::call({"wm", "geometry", ".", geometry});
        const int w = std::stoi(std::string(geometry).substr(0, 4));
        // Waits for the label alone and not for its picture, so the next size can be asked for
        // while the last is still being worked on.
        ASSERT_TRUE(gui::wait_until([&] { return label_size(shelf).first == w; }, 5));
    }
    ASSERT_TRUE(settled(shelf));
    tk::call({"trace", "remove", "execution", shelf.main_label, "leave", record});
    tk::call({"rename", record, ""});
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), label_size(shelf));
    // At most one picture for each of the four sizes. Fewer are fine, since a size that was
    // overtaken need not be drawn.
    EXPECT_LE(drawn.size(), 4u);
    EXPECT_EQ(image_size(shown_image(shelf)), label_size(shelf));
}

TEST_F(MainWindow, NewPathShowsFromTheNextConfigureEvent) {
    test_support::write_png(dir / "a.png", 100, 100, {200, 100, 50, 255});
    test_support::write_png(dir / "b.png", 80, 60, {0, 128, 0, 255});
    bookshelf shelf{bookshelf::no_main_t{}};
    set_background(shelf, (dir / "a.png").string());
    shelf.build_main_window();
    gui::pump();
    auto before = shown_image(shelf);
    shelf.main_label_background_path = (dir / "b.png").string();
    // Setting the field repaints nothing by itself.
    EXPECT_EQ(shown_image(shelf), before);
    // Sent to the root window and with no change of size: the new path alone must be enough for a
    // new picture.
    tk::call({"event", "generate", ".", "<Configure>"});
    gui::pump();
    ASSERT_TRUE(settled(shelf));
    auto after = shown_image(shelf);
    EXPECT_NE(after, before);
    EXPECT_EQ(tk::call({after, "get", "5", "5"}), "0 128 0");
    EXPECT_EQ(image_size(after), label_size(shelf));
}

}  // namespace

namespace {

class MalformedConfig : public MainWindow, public testing::WithParamInterface<const char*> {};

TEST_P(MalformedConfig, FailsTheBuildBeforeTheMainArea) {
    // The good line comes first, so the reading has to get past it to reach the bad one.
    write_config({"# fine", GetParam()});
    bookshelf shelf{bookshelf::no_main_t{}};
    EXPECT_THROW(shelf.build_main_window(), std::exception);
    // main_label is still empty because the configuration is read before the main area is made.
    EXPECT_TRUE(shelf.main_label.empty());
    EXPECT_TRUE(gui::boxes().empty());
}

// A well-formed entry looks like Add>Reader~/opt/reader. In turn these have no ~, a second >, no >
// at all, a second ~, and a second > in the background line.
INSTANTIATE_TEST_SUITE_P(Each, MalformedConfig,
                         testing::Values("Add>name without path", "Add>a>b~c", "Address",
                                         "Add>C:\\PROGRA~1\\x~y", "SetBackground>a>b"));

TEST_F(MainWindow, FileNamedAssetsStillWritesConfig) {
    fs::remove_all(dir / "assets");
    std::ofstream(dir / "assets") << "not a folder";
    bookshelf shelf{bookshelf::no_main_t{}};
    EXPECT_THROW(shelf.build_main_window(), tk::Error);
    // config.ini is written before the first picture is needed, so it must be complete, byte for
    // byte, although the build then throws.
    EXPECT_EQ(test_support::read_bytes(dir / "config.ini"), test_support::crlf(data));
}

// The tool bar's buttons in packing order: about, settings, refresh.
std::vector<std::string> tool_buttons(const bookshelf& shelf) {
    for (const auto& w : tk::call_list({"winfo", "children", "."}))
        if (w != shelf.main_label && tk::call({"winfo", "class", w}) == "Label")
            return tk::call_list({"pack", "slaves", w});
    // No tool bar, as before the build. Callers index with at(), which throws on an empty list.
    return {};
}

TEST_F(MainWindow, RefreshButtonReloadsAndTheNextEventShowsTheNewPicture) {
    test_support::write_png(dir / "b.png", 80, 60, {0, 128, 0, 255});
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_background(shelf);
    auto before = shown_image(shelf);
    // Replaces the file on disk while the window is open. The shelf takes it in when the refresh
    // button is pressed.
    write_config({"Add>Reader~/opt/reader", "SetBackground>" + (dir / "b.png").string()});
    tk::call({tool_buttons(shelf).at(2), "invoke"});
    ASSERT_EQ(gui::boxes().size(), 1u);
    EXPECT_EQ(gui::boxes()[0].title, "資訊");
    EXPECT_EQ(shelf.book_name_list, std::vector<std::string>{"Reader"});
    // Not repainted by the refresh itself.
    EXPECT_EQ(shown_image(shelf), before);
    tk::call({"wm", "geometry", ".", "1400x900"});
    // First a different picture, then one of the label's size, as the resize may bring more than
    // one configure event.
    ASSERT_TRUE(gui::wait_until([&] { return shown_image(shelf) != before; }, 5));
    gui::wait_until([&] { return image_size(shown_image(shelf)) == label_size(shelf); }, 5);
    EXPECT_EQ(tk::call({shown_image(shelf), "get", "5", "5"}), "0 128 0");
}

TEST_F(MainWindow, RefreshWithoutTheLineKeepsTheLastPicture) {
    bookshelf shelf{bookshelf::no_main_t{}};
    build_with_background(shelf);
    auto before = shown_image(shelf);
    write_config({"# no background now"});
    tk::call({tool_buttons(shelf).at(2), "invoke"});
    // Reading a configuration without the line clears the path but leaves the picture that is
    // already up.
    EXPECT_FALSE(shelf.main_label_background_path);
    tk::call({"wm", "geometry", ".", "1400x900"});
    gui::wait_until([&] { return label_size(shelf).first == 1400; }, 5);
    EXPECT_EQ(shown_image(shelf), before);
}

TEST_F(MainWindow, BrowserButtonOpensTheFixedAddress) {
    // A stand-in for the desktop's opener that notes what it was asked.
    fs::create_directory(dir / "bin");
    const fs::path opener = dir / "bin" / "xdg-open";
    // The script writes its arguments to a .tmp file and then renames it, so opened appears with
    // its full text and the wait below can't catch it half written.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$*\" > \"" << (dir / "opened").string()
                          << ".tmp\"\nmv \"" << (dir / "opened").string() << ".tmp\" \""
                          << (dir / "opened").string() << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    // Copied into a string, because setenv may invalidate the pointer that getenv gave.
    std::string old_path = getenv("PATH");
    // The test's folder comes first, so its xdg-open is found before any other. The old entries
    // stay, since the script needs mv.
    setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    tk::call({tk::call_list({"winfo", "children", shelf.main_label}).at(3), "invoke"});
    // Put back before the assertion below, which can leave the test early.
    setenv("PATH", old_path.c_str(), 1);
    // The opener is a process of its own and may finish after the button's command has returned.
    ASSERT_TRUE(gui::wait_until([&] { return fs::exists(dir / "opened"); }, 10));
    EXPECT_EQ(test_support::read_bytes(dir / "opened"), web::browser_address);
    EXPECT_TRUE(gui::boxes().empty());
}

TEST_F(MainWindow, EveryButtonOpensItsWindowOnEveryPress) {
    bookshelf shelf{bookshelf::no_main_t{}};
    shelf.build_main_window();
    auto buttons = tk::call_list({"winfo", "children", shelf.main_label});
    auto tools = tool_buttons(shelf);
    // Counts the windows directly below the root window; the main area and the tool bar are Labels
    // and drop out.
    auto toplevels = [] {
        std::vector<std::string> out;
        for (const auto& w : tk::call_list({"winfo", "children", "."}))
            if (tk::call({"winfo", "class", w}) == "Toplevel") out.push_back(w);
        return out;
    };
    struct press {
        const char* what;
        std::string button;
    };
    // Open book, add/remove, quick search, cache; about and settings.
    const press table[] = {{"OpenBook", buttons.at(0)}, {"新增電子書", buttons.at(1)},
                           {"快速搜索", buttons.at(2)}, {"緩存電子書檔案", buttons.at(4)},
                           {"關於", tools.at(0)},       {"settings", tools.at(1)}};
    for (const auto& p : table) {
        SCOPED_TRACE(p.what);
        const size_t before = toplevels().size();
        tk::call({p.button, "invoke"});
        tk::call({p.button, "invoke"});
        gui::pump();
        // Two presses without closing anything must give two windows. The windows pile up from row
        // to row, which is why before is counted anew for each button.
        EXPECT_EQ(toplevels().size(), before + 2);
    }
}

}  // namespace
