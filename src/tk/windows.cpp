// Windows and what they own: commands, variables and held objects freed when
// the window is destroyed, tokens that tell a window is gone, fresh window
// names, photos and the folder chooser.
#include <tk.h>

#include <map>

#include "tk/internal.hpp"

namespace tk {

using namespace detail;

namespace detail {
namespace {

std::map<std::string, Owned> g_owned;

}  // namespace

int destroyed_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) return TCL_OK;
    auto it = g_owned.find(Tcl_GetString(objv[1]));
    if (it == g_owned.end()) return TCL_OK;
    Owned gone = std::move(it->second);
    g_owned.erase(it);
    if (gone.alive) gone.alive->store(false, std::memory_order_release);
    for (const auto& c : gone.commands) Tcl_DeleteCommand(g_interp, c.c_str());
    for (const auto& v : gone.vars) Tcl_UnsetVar(g_interp, v.c_str(), TCL_GLOBAL_ONLY);
    try {
        call({"bind", gone.tag, "<Destroy>", ""});
    } catch (const Error&) {
    }
    gone.held.clear();
    return TCL_OK;
}

Owned& owned(const std::string& owner) {
    auto it = g_owned.find(owner);
    if (it != g_owned.end()) return it->second;
    Owned o;
    // Tk keeps the name of every bind tag for good: derive it from the path,
    // which is reused, instead of making a new one per window.
    o.tag = "pgown" + owner;
    // A bind tag of the window alone: its <Destroy> fires once, not for children.
    auto tags = call_list({"bindtags", owner});
    tags.insert(tags.begin(), o.tag);
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const auto& t : tags)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(t.c_str(), -1));
    Tcl_Obj* words[3] = {Tcl_NewStringObj("bindtags", -1), Tcl_NewStringObj(owner.c_str(), -1),
                         list};
    for (auto* w : words) Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(g_interp, 3, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
    if (rc != TCL_OK) throw Error(Tcl_GetStringResult(g_interp));
    call({"bind", o.tag, "<Destroy>", "::pg_destroyed %W"});
    return g_owned.emplace(owner, std::move(o)).first->second;
}

}  // namespace detail

void keep_until_destroyed(const std::string& window, std::shared_ptr<void> held) {
    need_ui("tk::keep_until_destroyed");
    owned(window).held.push_back(std::move(held));
}

Alive watch(const std::string& window) {
    need_ui("tk::watch");
    Alive a;
    if (call({"winfo", "exists", window}) != "1") {
        a.flag_ = std::make_shared<std::atomic<bool>>(false);
        return a;
    }
    Owned& o = owned(window);
    if (!o.alive) o.alive = std::make_shared<std::atomic<bool>>(true);
    a.flag_ = o.alive;
    return a;
}

std::string child(const std::string& parent, const std::string& stem) {
    need_ui("tk::child");
    // Tk keeps every window name it has seen for the life of the process, so
    // a free name is reused rather than a new one made for each window.
    const std::string base = (parent == "." ? "." : parent + ".") + stem;
    for (unsigned long n = 1;; ++n) {
        std::string path = base + std::to_string(n);
        if (!Tk_NameToWindow(g_interp, path.c_str(), Tk_MainWindow(g_interp))) {
            Tcl_ResetResult(g_interp);
            return path;
        }
    }
}

std::string choose_directory() {
    return call({"tk_chooseDirectory"});
}

void force_focus(const std::string& window) {
    call({"focus", "-force", window});
}

bool exists(const std::string& window) {
    need_ui("tk::exists");
    return call({"winfo", "exists", window}) == "1";
}

Photo Photo::from_rgba(const unsigned char* rgba, int width, int height) {
    need_ui("tk::Photo::from_rgba");
    Photo p;
    p.name_ = call({"image", "create", "photo"});
    Tk_PhotoHandle h = Tk_FindPhoto(g_interp, p.name_.c_str());
    if (!h) throw Error("photo image vanished");
    if (Tk_PhotoSetSize(g_interp, h, width, height) != TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    Tk_PhotoImageBlock block{};
    block.pixelPtr = const_cast<unsigned char*>(rgba);
    block.width = width;
    block.height = height;
    block.pitch = width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoPutBlock(g_interp, h, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) !=
        TCL_OK)
        throw Error(Tcl_GetStringResult(g_interp));
    return p;
}

Photo::~Photo() {
    if (name_.empty() || !g_interp) return;
    try {
        if (on_ui_thread())
            call({"image", "delete", name_});
        else
            // Not waited for; a failure means the image is gone already.
            (void)post([name = name_] { call({"image", "delete", name}); });
    } catch (const Error&) {
    }
}

Photo::Photo(Photo&& other) noexcept : name_(std::move(other.name_)) {
    other.name_.clear();
}

Photo& Photo::operator=(Photo&& other) noexcept {
    if (this != &other) {
        Photo old(std::move(*this));
        name_ = std::move(other.name_);
        other.name_.clear();
    }
    return *this;
}

}  // namespace tk
