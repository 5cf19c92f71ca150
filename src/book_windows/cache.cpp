// The cache window: copies a chosen folder tree into root_dir/cache on a
// worker thread, logging every file that fails.
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/bookshelf.hpp"
#include "app/style.hpp"
#include "book_windows/cache_rules.hpp"
#include "platform/platform.hpp"
#include "platform/walk.hpp"

namespace fs = std::filesystem;

namespace {

// The failures of a run into logs/error.txt under the current directory: in
// the ANSI code page, or as marked UTF-8 when the code page cannot hold it
// (Chinese words on code page 1252), so that no log is lost. Each line end
// ("\n") is written as CR LF; a CR in a file name stays as it is. The new
// log replaces the old one whole, so that a reader (the user the box points
// there, while another run of the window writes its log) never finds it
// empty or half of one log and half of another.
void save_log(const std::string& text) {
    const std::string path = "logs/error.txt";
    fs::create_directories("logs");
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    try {
        platform::replace_file(path, platform::to_ansi_or_marked_utf8(lines));
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace

void bookshelf::cache_book() {
    const std::string top =
        secondary_window(window, "cache", "緩存電子書檔案", "500x320", download_icon);

    const std::string intro = tk::child(top, "intro");
    tk::call({"label", intro, "-font", style::font, "-text",
              "請先選擇要緩存的電子書路徑\n(檔案夾內可包含多個電子書)\n"
              "所有檔案將緩存到工具根目錄的cache資料夾"});
    tk::call({"pack", intro, "-anchor", "n", "-padx", "10", "-pady", "10"});

    const tk::Alive open = tk::watch(top);
    const std::string chosen = tk::choose_directory();
    // Closed while the chooser was open: nothing is left to build.
    if (!open) return;
    tk::force_focus(top);
    const std::string cache_folder = platform::join(root_dir, "cache");
    fs::create_directories(platform::to_path(cache_folder));

    const std::string bar = tk::child(top, "progress");
    auto start_progress = [this, chosen, cache_folder, top, bar](const auto&) {
        tk::call({bar, "start", "5"});
        tk::start_worker("cache worker", [this, chosen, cache_folder, top] {
            do_cache(chosen, cache_folder, top);
        });
    };
    const std::string start = tk::child(top, "start");
    tk::call(style::grooved({"button", start, "-text", "開始緩存", "-padx", "10", "-pady", "10",
                             "-command", tk::command(start_progress, top)},
                            style::start_look));
    tk::call({"pack", start});
    tk::call({"ttk::progressbar", bar, "-length", "350", "-mode", "determinate"});
    tk::call({"pack", bar, "-side", "bottom", "-pady", "10"});
}

void bookshelf::do_cache(const std::string& source_folder, const std::string& cache_folder,
                         const std::string& window) {
    int errors = 0;
    std::string error_log;
    auto failed = [&](const std::string& path, const std::string& text) {
        ++errors;
        error_log += "無法移動檔案 " + path + " 錯誤: " + text + "\n";
    };

    // Window paths are reused once free: the run knows its window by a
    // token, not by its path.
    std::string status;
    tk::Alive window_open;
    tk::on_ui([&] { window_open = tk::watch(window); });
    try {
        // Never the folder that holds cache, whatever the chooser gave
        // (".", "sub/..").
        const std::string dest_path =
            platform::join(cache_folder, cache_rules::copy_name(source_folder));
        platform::make_folders(dest_path);

        tk::on_ui([&] {
            status = tk::child(window, "status");
            tk::call({"label", status, "-text", "等待中....", "-font", style::font, "-anchor",
                      "center"});
            tk::call({"pack", status});
        });

        platform::walk_options options;
        // The destination may lie inside the source (the start-up folder,
        // cache itself): the walk leaves it out, or it would copy itself
        // deeper forever.
        options.skip = dest_path;
        options.unlisted = failed;
        platform::walk(
            source_folder,
            [&](const platform::folder& f) {
                const std::string dst_dir = platform::join(dest_path, f.rel);
                platform::make_folders(dst_dir);
                // The status text of the next file goes to the interface while
                // this one is copied; each file still waits for its own text
                // before its note and its copy.
                auto show = [&](const std::string& file) {
                    std::string text = "拷貝" + platform::join(f.path, file) + "...";
                    return tk::post([status, text, window_open] {
                        if (!window_open)
                            throw tk::Error("invalid command name \"" + status + "\"");
                        tk::call({status, "configure", "-text", text});
                    });
                };
                std::optional<tk::Posted> next;
                for (size_t i = 0; i < f.files.size(); ++i) {
                    const std::string& file = f.files[i];
                    const std::string src_file = platform::join(f.path, file);
                    const std::string dst_file = platform::join(dst_dir, file);
                    try {
                        tk::Posted shown = next ? std::move(*next) : show(file);
                        next.reset();
                        shown.wait();
                        if (i + 1 < f.files.size()) next = show(f.files[i + 1]);
                        note("拷貝" + src_file + "...");
                        platform::copy_file(platform::to_path(src_file),
                                            platform::to_path(dst_file));
                    } catch (const std::exception& e) {
                        failed(src_file, e.what());
                    }
                }
            },
            options);
    } catch (const std::exception& e) {
        // A step without a guard of its own failed (a folder that cannot be
        // made, a window gone before the run began): the run ends, but the
        // failures so far are kept and the user is told.
        if (errors > 0) {
            try {
                save_log(error_log);
            } catch (const std::exception& log) {
                tk::message_box(tk::Icon::error, "錯誤",
                                std::string("儲存日誌失敗! ") + log.what());
            }
        }
        tk::message_box(tk::Icon::error, "錯誤", std::string("緩存失敗! ") + e.what());
        tk::on_ui([&] {
            if (window_open) tk::call({"destroy", window});
        });
        return;
    }

    if (errors == 0) {
        tk::message_box(tk::Icon::info, "資訊", "緩存成功!");
    } else {
        tk::message_box(tk::Icon::warning, "警告", "某些文件緩存失敗。");
        try {
            save_log(error_log);
            tk::message_box(tk::Icon::warning, "警告", "請檢查logs/error.txt以獲得更多資訊。");
        } catch (const std::exception& e) {
            tk::message_box(tk::Icon::error, "錯誤", std::string("儲存日誌失敗! ") + e.what());
        }
    }
    tk::on_ui([&] {
        if (window_open) tk::call({"destroy", window});
    });
}
