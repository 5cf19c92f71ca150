// The add, the delete and the reset of config.ini against what the file
// system allows: a read-only file, a file in a read-only folder, a symbolic
// link to a file and one to a file not made yet. Each operation runs as the
// user nobody, since root ignores permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>

#include "app/bookshelf.hpp"
#include "app/config_text.hpp"
#include "as_nobody.hpp"
#include "gui_harness.hpp"

namespace {
namespace fs = std::filesystem;

const std::string kOld = "# books\r\nAdd>{A}~{a.exe}\r\n";

std::string default_bytes() {
    return config_text::to_crlf(data);
}

using test_support::mode_of;
using test_support::read_bytes;
using test_support::write_file;

// In the child, boxes and forced focus are recorded in the order they
// happen and never reach the X connection the child shares with us.
const char* kRecord = R"tcl(
set ::perm_events {}
proc ::tk_messageBox {args} {
    lappend ::perm_events [list box [dict get $args -icon] [dict get $args -title] [dict get $args -message]]
    return ok
}
proc ::focus {args} { lappend ::perm_events [list focus {*}$args] }
)tcl";

enum class op { add, remove, reset };

// Where config.ini is and what the operation finds there.
enum class place { read_only_file, read_only_folder, link_to_file, link_to_missing };

struct outcome {
    std::vector<std::vector<std::string>> events;  // each a box or a focus
    std::string err;                               // "" or what stderr must hold
    std::optional<std::string> bytes;              // none: the file does not exist
    mode_t mode = 0;
};

class ConfigPermissions : public gui::Fixture {
  protected:
    void SetUp() override {
        gui::Fixture::SetUp();
        // Reachable by nobody: the test folder and the pictures in it.
        ::chmod(dir.c_str(), 0755);
        top = tk::child(".", "perm");
        tk::call({"toplevel", top});
        name_text = tk::child(top, "name");
        path_text = tk::child(top, "path");
        tk::call({"text", name_text});
        tk::call({"text", path_text});
        tk::call({name_text, "insert", "1.0", "B"});
        tk::call({path_text, "insert", "1.0", "b.exe"});
    }

    // Lays out the case; gives the file the text ends up in.
    fs::path make(place where) {
        const passwd* pw = ::getpwnam("nobody");
        switch (where) {
            case place::read_only_file:
                fs::create_directory(dir / "open");
                ::chmod((dir / "open").c_str(), 0777);
                config = (dir / "open/config.ini").string();
                write_file(config, kOld, 0444);
                return config;
            case place::read_only_folder:
                fs::create_directory(dir / "closed");
                write_file(dir / "closed/config.ini", kOld, 0666);
                ::chmod((dir / "closed").c_str(), 0555);
                config = (dir / "closed/config.ini").string();
                return config;
            case place::link_to_file:
            case place::link_to_missing: {
                // The link's own folder is closed to nobody: only the
                // target's folder is open.
                fs::create_directory(dir / "target");
                ::chmod((dir / "target").c_str(), 0777);
                fs::create_directory(dir / "links");
                fs::create_symlink("../target/real.ini", dir / "links/config.ini");
                config = (dir / "links/config.ini").string();
                if (where == place::link_to_file) {
                    write_file(dir / "target/real.ini", kOld, 0640);
                    // Owned by whoever runs the operation, so a new file
                    // beside it can take its place.
                    if (::geteuid() == 0 && pw &&
                        ::chown((dir / "target/real.ini").c_str(), pw->pw_uid, pw->pw_gid))
                        ADD_FAILURE() << "chown";
                }
                return dir / "target/real.ini";
            }
        }
        return {};
    }

    // What the operation did, as nobody.
    test_support::child_run run(op what) {
        return test_support::as_nobody([&] {
            ::umask(022);
            gui::eval(kRecord);
            std::function<void()> body = [&] {
                switch (what) {
                    case op::add:
                        shelf.add_book_to_config(top, name_text, path_text);
                        break;
                    case op::remove:
                        shelf.delete_book("A", "a.exe");
                        break;
                    case op::reset:
                        shelf.clean_config(top);
                        break;
                }
            };
            // As a button would run it: a failure it lets through goes to
            // standard error.
            tk::call({tk::command([&](const auto&) { body(); })});
            return tk::call({"set", "::perm_events"});
        });
    }

    bookshelf shelf{bookshelf::no_main_t{}};
    std::string top, name_text, path_text;
};

outcome expected(op what, place where, const std::string& config_path, const std::string& top) {
    const auto box = [](const char* icon, const char* title, const std::string& text) {
        return std::vector<std::string>{"box", icon, title, text};
    };
    const std::vector<std::string> focus{"focus", "-force", top};
    const std::string denied = "無法寫入設定檔 " + config_path + ": Permission denied";
    const bool missing = where == place::link_to_missing;
    const mode_t mode = where == place::read_only_file     ? 0444
                        : where == place::read_only_folder ? 0666
                        : where == place::link_to_file     ? 0640
                                                           : 0644;
    outcome o;
    o.mode = mode;
    if (where == place::read_only_file) {
        o.bytes = kOld;
        // Every failure is told in a box, the edits' also on standard error.
        if (what == op::reset) {
            o.events = {box("error", "錯誤", "清理設定檔失敗! " + denied)};
        } else if (what == op::add) {
            o.events = {box("error", "錯誤", "新增電子書失敗! " + denied), focus};
            o.err = "add_book_to_config: " + denied + "\n";
        } else {
            o.events = {box("error", "錯誤", "刪除電子書失敗! " + denied)};
            o.err = "delete_book: " + denied + "\n";
        }
        return o;
    }
    switch (what) {
        case op::add:
            o.bytes = (missing ? default_bytes() : kOld) + "\r\nAdd>{B}~{b.exe}";
            o.events = {box("info", "資訊", "電子書名稱 B 已新增到設定檔!"), focus,
                        box("info", "資訊", "配置檔案刷新成功!")};
            break;
        case op::remove:
            if (missing) {
                const std::string text =
                    "無法開啟設定檔 " + config_path + ": No such file or directory";
                o.events = {box("error", "錯誤", "刪除電子書失敗! " + text)};
                o.err = "delete_book: " + text + "\n";
                o.mode = 0;
            } else {
                o.bytes = "# books\r\n";
            }
            break;
        case op::reset:
            o.bytes = default_bytes();
            o.events = {box("info", "資訊", "清理設定檔成功!"), focus};
            break;
    }
    return o;
}

struct table_case {
    place where;
    const char* label;
};
const table_case kPlaces[] = {
    {place::read_only_file, "ReadOnlyFile"},
    {place::read_only_folder, "WritableFileInAReadOnlyFolder"},
    {place::link_to_file, "LinkToAFile"},
    {place::link_to_missing, "LinkToAFileNotMadeYet"},
};

void PrintTo(const table_case& c, std::ostream* os) {
    *os << c.label;
}
void PrintTo(op what, std::ostream* os) {
    *os << (what == op::add ? "add" : what == op::remove ? "delete" : "reset");
}

class EveryPlace : public ConfigPermissions,
                   public testing::WithParamInterface<std::tuple<op, table_case>> {};

TEST_P(EveryPlace, BoxesStandardErrorAndTheFile) {
    const auto [what, where] = GetParam();
    const fs::path file = make(where.where);
    const std::string config_path = config;
    const bool link = fs::is_symlink(config_path);
    const outcome want = expected(what, where.where, config_path, top);

    auto got = run(what);
    ASSERT_EQ(got.status, 0) << got.err;
    std::vector<std::vector<std::string>> events;
    for (const auto& e : tk::call_list({"lrange", got.report, "0", "end"}))
        events.push_back(tk::call_list({"lrange", e, "0", "end"}));
    EXPECT_EQ(events, want.events);
    EXPECT_EQ(got.err, want.err);
    if (want.bytes) {
        EXPECT_EQ(read_bytes(file), *want.bytes);
        EXPECT_EQ(mode_of(file), want.mode) << std::oct << mode_of(file);
    } else {
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(fs::is_symlink(config_path), link) << "a link stays a link";
    if (link) {
        EXPECT_EQ(fs::read_symlink(config_path), "../target/real.ini");
    }
    // Nothing but the file itself is left in its folder.
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().filename(), file.filename());
}

INSTANTIATE_TEST_SUITE_P(Table, EveryPlace,
                         testing::Combine(testing::Values(op::add, op::remove, op::reset),
                                          testing::ValuesIn(kPlaces)),
                         [](const auto& info) {
                             const op what = std::get<0>(info.param);
                             return std::string(what == op::add      ? "Add"
                                                : what == op::remove ? "Delete"
                                                                     : "Reset") +
                                    std::get<1>(info.param).label;
                         });

TEST_F(ConfigPermissions, StartUpCreatesTheMissingTargetOfALink) {
    const fs::path file = make(place::link_to_missing);
    std::error_code ec;
    ASSERT_FALSE(fs::exists(config, ec));
    shelf.create_config();
    EXPECT_TRUE(fs::is_symlink(config));
    EXPECT_EQ(read_bytes(file), default_bytes());
}

}  // namespace
