// The font configuration, read ahead of the toolkit.
#include <fontconfig/fontconfig.h>

#include "platform/platform.hpp"

namespace platform {

void read_font_configuration() {
    FcInit();
}

}  // namespace platform
