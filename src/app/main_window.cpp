// The main window: picture buttons over a stretchable background, a tool bar.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "app/style.hpp"
#include "app/timeline.hpp"
#include "app/web_addresses.hpp"
#include "pictures/pictures.hpp"
#include "platform/platform.hpp"

namespace {

// A command that runs the operation on every press; deleted with owner.
std::string on_press(std::function<void()> op, const std::string& owner) {
    // The arguments Tk hands over are dropped, so one kind of operation serves both the buttons
    // and the <Configure> binding.
    return tk::command([op = std::move(op)](const std::vector<std::string>&) { op(); }, owner);
}

// The main window's pictures and the size each is drawn at, in the order the
// build draws them. The build and the read-ahead before it both go by these
// tables, so what is read ahead is what the build asks for.
struct main_picture {
    // A member pointer instead of a path, so a row works with an object (this->*path) and without
    // one (picture_path).
    std::string bookshelf::*path;
    int size;
};
// Paired by position alone with buttons[] in build_main_window: row 3, the beach ball at 95
// pixels, belongs to the fourth caption there. Reordering or adding a row means changing that
// array too, and its loop's bound.
const main_picture kButtonPictures[] = {{&bookshelf::open_book_picture, 100},
                                        {&bookshelf::add_book_picture, 100},
                                        {&bookshelf::search_picture, 100},
                                        {&bookshelf::beach_ball_icon, 95},
                                        {&bookshelf::download_picture, 95}};
const main_picture kToolBarPictures[] = {{&bookshelf::setting_icon, 32},
                                         {&bookshelf::refresh_icon, 32}};

// The size of the background at the first build, before any configure event.
const int kBackgroundWidth = 1280, kBackgroundHeight = 750;

}  // namespace

// Pays off through pixels_of, which first tries pictures::take with the path and size it needs.
// When that yields nothing the file is read on the spot, so a row left out here costs time, not a
// picture.
void read_ahead_main_window(const std::optional<std::string>& background) {
    // A background, which may take long, on a thread of its own; then the
    // library-free pictures together, in the order the build needs them.
    if (background) pictures::read_ahead({{*background, kBackgroundWidth, kBackgroundHeight}});
    std::vector<pictures::request> wanted;
    // Tk reads ICO icons itself on Windows.
    if (!platform::tk_reads_ico_icons())
        wanted.push_back({picture_path(&bookshelf::quenmark_icon), 0, 0});
    for (const main_picture& p : kButtonPictures)
        wanted.push_back({picture_path(p.path), p.size, p.size});
    for (const main_picture& p : kToolBarPictures)
        wanted.push_back({picture_path(p.path), p.size, p.size});
    pictures::read_ahead(wanted);
}

void bookshelf::main() {
    build_main_window();
    timeline::mark("window built");
    tk::main_loop();
}

void bookshelf::build_main_window() {
    // The button loop below indexes this vector from 0, so photos left by an earlier build would
    // shift every button's picture.
    main_pictures_.clear();
    // No background is passed because config.ini has not been loaded yet at this point.
    read_ahead_main_window(std::nullopt);

    note("[info]正在設定icon中...");
    // A failing icon is reported in a box and the build goes on.
    try {
        set_window_icon(window, quenmark_icon);
        timeline::mark("icon set");
    } catch (const std::exception& e) {
        tk::error_box("錯誤", std::string("預設ico文件遺失。 ") + e.what());
    }

    // The minimum heights, 750 and 50, add up to the 800 of the starting geometry. Only row 0 has
    // weight, so a window made 200 pixels taller gives all 200 to the main area and none to the
    // tool bar.
    tk::call({"grid", "rowconfigure", window, "0", "-weight", "1", "-minsize", "750"});
    tk::call({"grid", "rowconfigure", window, "1", "-weight", "0", "-minsize", "50"});
    tk::call({"grid", "columnconfigure", window, "0", "-weight", "1", "-minsize", "1280"});

    try {
        // Base 0 lets stoull follow the 0x prefix of the window id that Tk returns; in base 10 it
        // would stop at the x and give 0.
        platform::set_dark_title_bar(std::stoull(tk::call({"winfo", "id", window}), nullptr, 0));
    } catch (const std::exception& e) {
        note(std::string("[err]設定黑色標題欄失敗 ") + e.what());
    }

    // With an error code, exists() returns false on failure instead of throwing; create_config
    // then checks for itself before it writes.
    std::error_code ec;
    if (!std::filesystem::exists(platform::to_path(config), ec)) {
        note("[info]正在建立配置檔案...");
        create_config();
    }
    load_config();

    note("[info]主版面加載中...");
    // Set before the <Configure> binding below, whose handler asks Tk for this label's size.
    main_label = tk::child(window, "main_label");
    tk::call({"label", main_label, "-bg", "#212121"});
    tk::call({"grid", main_label, "-row", "0", "-column", "0", "-sticky", "nsew"});

    if (main_label_background_path) {
        note("[info]檢測到可用背景! 套用中...");
        const std::string path = *main_label_background_path;
        // Found as the read finds it: the last component without regard to case.
        if (!std::filesystem::exists(platform::to_path(platform::resolve_case(path)), ec)) {
            tk::error_box("錯誤", "指定背景文件不存在!");
            // With the path cleared, resize_wallpaper returns early instead of asking for the
            // absent file on later configure events.
            main_label_background_path.reset();
        } else {
            // Also hands the pixels to the worker when the file's stamp is known. A later 1000x600
            // is then scaled from these 1280x750 pixels, while 1400x700 is not covered and has the
            // file read again at 1400x750, the larger of each side.
            auto background_img =
                make_wallpaper(path, kBackgroundWidth, kBackgroundHeight, resample::lanczos);
            timeline::mark("background decoded");
            try {
                show_wallpaper(std::move(background_img));
            } catch (const std::exception& e) {
                tk::error_box("錯誤", std::string("設定背景失敗! ") + e.what());
            }
        }
    }

    for (const main_picture& p : kButtonPictures)
        main_pictures_.push_back(resize_picture(this->*p.path, p.size, p.size));

    // A binding on the root window also fires for the widgets inside it, so one resize can run
    // this several times. resize_wallpaper copes by comparing the label's size and the file with
    // what is shown or already asked for.
    tk::call({"bind", window, "<Configure>", on_press([this] { resize_wallpaper(); }, main_label)});

    struct picture_button {
        const char* caption;
        std::function<void()> command;
    };
    const picture_button buttons[] = {
        {"OpenBook", [this] { open_book_window(); }},
        {"新增電子書", [this] { edit_book(); }},
        {"快速搜索", [this] { lightweight_search_window(); }},
        {"打開瀏覽器", [] { platform::open_browser(web::browser_address); }},
        {"緩存電子書檔案", [this] { cache_book(); }},
    };
    // Read back from the label, so the buttons follow its colour if that is changed above.
    const std::string background = tk::call({main_label, "cget", "-background"});
    for (int column = 0; column < 5; ++column) {
        const std::string btn = tk::child(main_label, "btn" + std::to_string(column + 1));
        // Tk gets only the photo's name; the photo itself has to stay in main_pictures_ for as
        // long as the button shows it.
        tk::call({"button", btn, "-image", main_pictures_[column].name(), "-command",
                  on_press(buttons[column].command, main_label), "-borderwidth", "0", "-compound",
                  "top", "-text", buttons[column].caption, "-highlightthickness", "0",
                  "-background", background, "-foreground", "white"});
        // The buttons are gridded inside main_label, which is what puts them on top of its
        // background image.
        tk::call({"grid", btn, "-row", "0", "-column", std::to_string(column), "-padx", "40",
                  "-pady", "10"});
    }

    const std::string tool_bar = tk::child(window, "tool_bar");
    tk::call({"label", tool_bar, "-background", "#000b45"});
    tk::call({"grid", tool_bar, "-row", "1", "-column", "0", "-sticky", "nsew"});

    const std::string about_btn = tk::child(tool_bar, "about_btn");
    tk::call(style::grooved({"button", about_btn, "-text", "關於", "-padx", "10", "-pady", "10",
                             "-command", on_press([this] { about_window(); }, tool_bar)},
                            style::open_look));
    tk::call({"pack", about_btn, "-side", "right"});

    // Adds its photo behind the five button pictures, so it must not run before the loop above has
    // used indexes 0 to 4. back() is read right after the push, while it is still this button's
    // photo.
    auto tool_button = [&](const std::string& stem, const main_picture& picture,
                           std::function<void()> command) {
        main_pictures_.push_back(resize_picture(this->*picture.path, picture.size, picture.size));
        const std::string btn = tk::child(tool_bar, stem);
        tk::call(
            style::grooved({"button", btn, "-image", main_pictures_.back().name(), "-padx", "10",
                            "-pady", "10", "-command", on_press(std::move(command), tool_bar)},
                           style::open_look));
        tk::call({"pack", btn, "-side", "left", "-padx", "10"});
    };
    // Packed from the left in call order, so settings stands left of refresh.
    tool_button("setting_btn", kToolBarPictures[0], [this] { settings_window(); });
    tool_button("refresh_btn", kToolBarPictures[1], [this] { refresh_config(); });
}
