// The application object: the main window, the book list and every window the
// program opens. Operations are defined in the file of the window they belong
// to; the pure logic they use lives beside them as free functions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config_contents.hpp"
#include "platform/note.hpp"
#include "tk/tk.hpp"

// Program-wide values, set once at start-up.
inline std::string root_dir;  // the working directory at start-up, absolute
inline std::string config;    // root_dir joined with "config.ini"
inline const std::string version = "2.0beta4";
extern const std::string data;  // the default text of config.ini

enum class resample { lanczos, bicubic };

class bookshelf {
  public:
    // Builds the main window and runs the event loop; returns when the main
    // window has been closed.
    bookshelf();
    // For tests: the fields and the root window, without main() and its loop.
    struct no_main_t {};
    explicit bookshelf(no_main_t);
    ~bookshelf();
    bookshelf(const bookshelf&) = delete;
    bookshelf& operator=(const bookshelf&) = delete;

    // Fields, in the order construction sets them.
    std::string window;  // the Tk root window "."
    std::string quenmark_icon;
    std::string bookshelf_icon;
    std::string open_book_picture;
    std::string open_book_icon;
    std::string add_book_picture;
    std::string setting_icon;
    std::string refresh_icon;
    std::string search_picture;
    std::string search_icon;
    std::string beach_ball_icon;
    std::string download_picture;
    std::string download_icon;
    std::string add_book_ico;         // shipped, not used by any window
    std::string download2_picture;    // shipped, not used by any window
    std::string transparent_picture;  // shipped, not used by any window
    std::vector<std::string> book_name_list;
    std::vector<std::string> book_executable_list;
    std::optional<std::string> main_label_background_path;
    bool no_book_in_list = false;
    std::string main_label;  // set by main()
    std::string found_list;  // name of the Tk list variable of found rows
    std::optional<std::string> book_name;

    // Operations.
    void main();
    // The window of main() without its event loop (main() = build + loop).
    void build_main_window();
    void open_book_window();
    void cache_book();
    void open_book(const std::string& window, const std::optional<std::string>& book_name,
                   const std::vector<std::string>& book_name_list,
                   const std::vector<std::string>& book_executable_list);
    void edit_book();
    void lightweight_search_window();
    void do_cache(const std::string& source_folder, const std::string& cache_folder,
                  const std::string& window);
    void settings_window();
    void resize_wallpaper();
    // Whether a background for a new size is still being made (for tests).
    bool wallpaper_pending();
    void refresh_config();
    void load_config();
    void clean_config(const std::string& window);
    config_contents read_config_file();
    void about_window();
    // With normal_name false, book_name and book_path are paths of two Text
    // widgets whose whole content is taken. Returns whether the book was stored;
    // a failed write is shown in a box, except to no_message callers (it is
    // thrown to them).
    bool add_book_to_config(const std::string& window, const std::string& book_name,
                            const std::string& book_path, bool normal_name = false,
                            bool no_message = false);
    // Shows a failure in a box; returns whether config.ini was rewritten.
    bool delete_book(const std::string& book_name, const std::string& book_path);
    void create_config();
    tk::Photo resize_picture(const std::string& img_path, int sizeA, int sizeB,
                             resample method = resample::lanczos);
    void search_book(const std::string& in_window, const std::string& search_path,
                     const std::optional<std::vector<std::string>>& filter_list = std::nullopt,
                     bool must_be_executable = true);

  private:
    void set_fields();
    // The picture that main_label shows, with what it was made from.
    struct wallpaper_state;
    // The background's scaling for new sizes, off the interface thread.
    struct wallpaper_worker;
    wallpaper_worker& wallpaper_work();
    // The picture at path scaled to width x height, with what it was made from.
    std::shared_ptr<wallpaper_state> make_wallpaper(const std::string& path, int width, int height,
                                                    resample method);
    // Makes it main_label's image and holds it, releasing the previous one.
    void show_wallpaper(std::shared_ptr<wallpaper_state> next);
    std::shared_ptr<wallpaper_state> wallpaper_;
    std::shared_ptr<wallpaper_worker> wallpaper_work_;
    std::vector<tk::Photo> main_pictures_;  // the button pictures, alive with the buttons
};

// Sets a window's icon from an ICO file; throws with the failure's text.
void set_window_icon(const std::string& window, const std::string& ico_path);
// Throws tk::Error naming the file when it can be read but is no icon that
// the program's own decoder reads (cut short, not an ICO at all).
void check_icon_file(const std::string& ico_path);

// The path that construction puts in one of bookshelf's picture fields, also
// before there is a bookshelf.
std::string picture_path(std::string bookshelf::*field);

// Starts reading the main window's pictures on worker threads (the icon, the
// button pictures and, when given, the background), before they are needed.
void read_ahead_main_window(const std::optional<std::string>& background);

// When a secondary window is made fixed in size: after its icon (a failing
// icon leaves it resizable) or, for the scan's progress window, before.
enum class fixed_size { after_icon, before_icon };

// A new top-level window of master with its title, size ("480x320") and icon,
// not resizable. A failing icon throws and leaves the window as far as it got:
// titled, sized, empty and, unless fixed before_icon, still resizable.
std::string secondary_window(const std::string& master, const std::string& stem,
                             const std::string& title, const std::string& size,
                             const std::string& ico_path, fixed_size when = fixed_size::after_icon);
