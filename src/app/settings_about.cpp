// The settings window (reset of config.ini, theme page) and the About window.
#include <memory>

#include "app/bookshelf.hpp"
#include "app/style.hpp"
#include "app/web_addresses.hpp"
#include "platform/platform.hpp"

namespace {

// Twenty-one lines: an empty first one, then each after eight blanks; no
// line break after the last.
std::string about_text() {
    // The null entry stands for the one line that is put together at run time, since the version
    // is not a literal.
    const char* lines[] = {
        "Pagrovo",
        nullptr,  // the version line
        "",
        "特別選用 *紅色* 作為電子書圖標!!!",
        "介面靈感來自 經典書架",
        "quenmark 同款圖標",
        "",
        "特別感謝:",
        "我自己",
        "超慢的網路硬蝶",
        "超慢的電腦",
        "Pagrovo 團隊 (程式設計)",
        "Pagrovo 團隊 (介面設計)",
        "Pagrovo 團隊 (圖示繪製)",
        "Pagrovo 團隊 (測試)",
        "Pagrovo 團隊 (文件)",
        "",
        "— Pagrovo 團隊",
        "",
        "",
    };
    std::string text;
    // The break comes before each entry, which gives the empty first line and leaves none at the
    // end. Empty entries still get their eight blanks.
    for (const char* line : lines)
        text += "\n        " + (line ? std::string(line) : "版本v" + version);
    return text;
}

}  // namespace

void bookshelf::settings_window() {
    std::string top = secondary_window(window, "settings", "設定", "480x320", bookshelf_icon);

    // A label serves as the container here: the two buttons are its children and are packed to its
    // opposite sides.
    std::string settings_layout = tk::child(top, "layout");
    tk::call({"label", settings_layout});
    tk::call({"pack", settings_layout, "-side", "top", "-fill", "x"});

    std::string reset = tk::child(settings_layout, "reset");
    // top is captured by value because the button runs this after settings_window() has returned.
    tk::call({"button", reset, "-text", "清理設定檔", "-padx", "10", "-pady", "10", "-command",
              tk::command([this, top](const auto&) { clean_config(top); }, top)});
    tk::call({"pack", reset, "-padx", "10", "-pady", "10", "-side", "left"});

    std::string theme = tk::child(settings_layout, "theme");
    tk::call({"button", theme, "-text", "更換主題", "-padx", "10", "-pady", "10", "-command",
              tk::command([](const auto&) { platform::open_browser(web::theme_address); }, top)});
    tk::call({"pack", theme, "-padx", "10", "-pady", "10", "-side", "right"});
}

void bookshelf::about_window() {
    std::string top = secondary_window(window, "about", "關於", "480x320", quenmark_icon);

    const std::string text = about_text();
    // Shared ownership lets the photo outlive this function; the label refers to it by name only,
    // which would not keep it.
    auto picture = std::make_shared<tk::Photo>(resize_picture(bookshelf_icon, 230, 230));

    std::string picture_label = tk::child(top, "picture");
    tk::call({"label", picture_label, "-image", picture->name()});
    // The photo lives as long as the label that shows it.
    tk::keep_until_destroyed(picture_label, picture);
    tk::call({"pack", picture_label, "-side", "right"});

    std::string about_layout = tk::child(top, "text");
    tk::call({"label", about_layout, "-text", text, "-font", style::font});
    // place works apart from pack, so the text starts at the top left corner whatever room the
    // picture takes. Being created later, this label lies above the picture where the two overlap.
    tk::call({"place", about_layout, "-x", "0", "-y", "0"});
}
