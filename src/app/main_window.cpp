// The main window: picture buttons over a stretchable background, a tool bar.
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/bookshelf.hpp"
#include "app/picture_io.hpp"
#include "app/style.hpp"
#include "app/web_addresses.hpp"
#include "platform/platform.hpp"

namespace {

// A command that runs the operation on every press; deleted with owner.
std::string on_press(std::function<void()> op, const std::string& owner) {
    // Arguments that arrive with the press are dropped, since op takes none.
    return tk::command([op = std::move(op)](const std::vector<std::string>&) { op(); }, owner);
}

// The button pictures are read and scaled on worker threads while the window
// is built (one at a time, as every picture pipeline runs); each becomes a
// photo at its own step, where a missing or unreadable file fails as
// resize_picture would.
class early_picture {
  public:
    // The worker holds its own copies of path and size, so it depends on neither this object nor
    // the caller's string.
    early_picture(const std::string& path, int size)
        : size_(size), pixels_(std::async(std::launch::async, [path, size] {
              return picture_io::read_scaled(platform::resolve_case(path), size, size,
                                             VIPS_KERNEL_LANCZOS3);
          })) {}
    // Waits for the worker if it is still busy. Works once per object, because get() empties the
    // future. The photo is made on the calling thread; the worker only produces pixels.
    tk::Photo photo() {
        try {
            auto px = pixels_.get();
            return tk::Photo::from_rgba(px.data(), size_, size_);
        } catch (const picture_io::Error& e) {
            throw tk::Error(e.what());
        }
    }

  private:
    int size_;
    // A future from std::async waits in its destructor, so leaving build_main_window by an
    // exception still waits for the started workers.
    std::future<std::vector<unsigned char>> pixels_;
};

}  // namespace

void bookshelf::main() {
    build_main_window();
    tk::main_loop();
}

void bookshelf::build_main_window() {
    // The buttons pick their photos by index from 0, so photos of an earlier build must not stay
    // in front.
    main_pictures_.clear();
    // The order matters: 0 to 4 match the button table below, 5 and 6 go to the tool bar.
    early_picture early[] = {{open_book_picture, 100}, {add_book_picture, 100},
                             {search_picture, 100},    {beach_ball_icon, 95},
                             {download_picture, 95},   {setting_icon, 32},
                             {refresh_icon, 32}};

    note("[info]正在設定icon中...");
    // A window icon that cannot be set is reported, and the build goes on without it.
    try {
        set_window_icon(window, quenmark_icon);
    } catch (const std::exception& e) {
        tk::error_box("錯誤", std::string("預設ico文件遺失。 ") + e.what());
    }

    // Row 0 takes all spare height and the tool bar row none. The minimum of 1280 x 750 is also
    // the size the first wallpaper is made at.
    tk::call({"grid", "rowconfigure", window, "0", "-weight", "1", "-minsize", "750"});
    tk::call({"grid", "rowconfigure", window, "1", "-weight", "0", "-minsize", "50"});
    tk::call({"grid", "columnconfigure", window, "0", "-weight", "1", "-minsize", "1280"});

    try {
        // Base 0 makes stoull follow the prefix: winfo id gives hexadecimal, so 0x1a04 is read as
        // 6660.
        platform::set_dark_title_bar(std::stoull(tk::call({"winfo", "id", window}), nullptr, 0));
    } catch (const std::exception& e) {
        note(std::string("[err]設定黑色標題欄失敗 ") + e.what());
    }

    std::error_code ec;
    if (!std::filesystem::exists(platform::to_path(config), ec)) {
        note("[info]正在建立配置檔案...");
        create_config();
    }
    load_config();

    note("[info]主版面加載中...");
    main_label = tk::child(window, "main_label");
    tk::call({"label", main_label, "-bg", "#212121"});
    tk::call({"grid", main_label, "-row", "0", "-column", "0", "-sticky", "nsew"});

    if (main_label_background_path) {
        note("[info]檢測到可用背景! 套用中...");
        const std::string path = *main_label_background_path;
        if (!std::filesystem::exists(platform::to_path(path), ec)) {
            tk::error_box("錯誤", "指定背景文件不存在!");
            // With the path cleared, resize_wallpaper returns early instead of trying the missing
            // file on every configure event.
            main_label_background_path.reset();
        } else {
            // A later configure event that finds the label at 1280 x 750 and the file unchanged
            // keeps this picture instead of reading it again.
            auto background_img = make_wallpaper(path, 1280, 750, resample::lanczos);
            try {
                show_wallpaper(std::move(background_img));
            } catch (const std::exception& e) {
                tk::error_box("錯誤", std::string("設定背景失敗! ") + e.what());
            }
        }
    }

    // Photos are taken in table order however the workers finish, and a failed one throws here,
    // before any button exists. main_pictures_ keeps them, as a button refers to its picture only
    // by name.
    for (int i = 0; i < 5; ++i) main_pictures_.push_back(early[i].photo());

    // Tk also runs a toplevel's binding for events of the widgets inside it, so this fires more
    // often than the window changes size; resize_wallpaper skips the reading when nothing changed.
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
    // Read back from the label, so the buttons follow whatever colour it was given above.
    const std::string background = tk::call({main_label, "cget", "-background"});
    for (int column = 0; column < 5; ++column) {
        const std::string btn = tk::child(main_label, "btn" + std::to_string(column + 1));
        tk::call({"button", btn, "-image", main_pictures_[column].name(), "-command",
                  on_press(buttons[column].command, main_label), "-borderwidth", "0", "-compound",
                  "top", "-text", buttons[column].caption, "-highlightthickness", "0",
                  "-background", background, "-foreground", "white"});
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

    // Uses up the early picture, so each may be passed only once. The photo is appended first,
    // which makes back() this button's own picture.
    auto tool_button = [&](const std::string& stem, early_picture& picture,
                           std::function<void()> command) {
        main_pictures_.push_back(picture.photo());
        const std::string btn = tk::child(tool_bar, stem);
        tk::call(
            style::grooved({"button", btn, "-image", main_pictures_.back().name(), "-padx", "10",
                            "-pady", "10", "-command", on_press(std::move(command), tool_bar)},
                           style::open_look));
        tk::call({"pack", btn, "-side", "left", "-padx", "10"});
    };
    // Both are packed from the left in call order, so settings stands before refresh.
    tool_button("setting_btn", early[5], [this] { settings_window(); });
    tool_button("refresh_btn", early[6], [this] { refresh_config(); });
}
