// Placeholder until the asset block lands.
#include "embedded/assets.hpp"

namespace embedded {
const std::string_view data = "";
void auto_convert() {}
void auto_extract() {}
}  // namespace embedded
