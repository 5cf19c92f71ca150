// Modules of the image library, through GModule. Apart from the rest of the
// platform layer and built with the picture code, so that the program itself,
// which loads the picture code as a module, links no GLib.
#include <gmodule.h>

#include <string>

#include "platform/platform.hpp"

namespace platform {

bool load_module(const std::string& name) {
    // Through GModule, which runs the module's g_module_check_init: the image
    // library's modules register their loaders there.
    GModule* m = g_module_open(name.c_str(), G_MODULE_BIND_LAZY);
    if (!m) return false;
    g_module_make_resident(m);
    return true;
}

}  // namespace platform
