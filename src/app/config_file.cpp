// Creating, reading, loading, refreshing and resetting config.ini.
#include <stdexcept>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"

void bookshelf::create_config() {
    if (!config_text::exists(config)) config_text::write_text_file(config, data);
}

config_contents bookshelf::read_config_file() {
    if (!config_text::exists(config)) create_config();
    return config_text::parse(config_text::read_text_file(config));
}

void bookshelf::load_config() {
    note("[info]加載配置檔案");
    config_contents read = read_config_file();
    book_name_list = std::move(read.names);
    book_executable_list = std::move(read.paths);
    main_label_background_path = std::move(read.background);
}

void bookshelf::refresh_config() {
    load_config();
    tk::message_box(tk::Icon::info, "資訊", "配置檔案刷新成功!");
}

void bookshelf::clean_config(const std::string& window) {
    try {
        // The reset fails like a removal would: nothing to reset, or a folder.
        // A link to a file not made yet counts: the reset makes its target.
        if (!config_text::named(config)) throw std::runtime_error("找不到設定檔 " + config);
        if (config_text::is_folder(config))
            throw std::runtime_error("設定檔 " + config + " 是資料夾, 不是檔案");
        // The default text replaces the old one, so a failed write keeps the
        // old text instead of leaving no file at all; a link stays a link.
        config_text::write_text_file(config, data);
        tk::message_box(tk::Icon::info, "資訊", "清理設定檔成功!");
        tk::force_focus(window);
    } catch (const std::exception& e) {
        tk::error_box("錯誤", std::string("清理設定檔失敗! ") + e.what());
    }
}
