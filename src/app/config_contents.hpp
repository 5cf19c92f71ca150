// What a read of config.ini gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct config_contents {
    std::vector<std::string> names;
    std::vector<std::string> paths;
    std::optional<std::string> background;
};
