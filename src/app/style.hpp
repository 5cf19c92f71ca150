// The look shared by the windows: one font and three grooved buttons.
#pragma once

#include <string>
#include <vector>

namespace style {

// Labels, list boxes and messages of the secondary windows, the About text.
inline const std::string font = "Arial 10";

// A grooved button with a border of 2 pixels, in one of three colours.
struct look {
    const char* background;
    const char* foreground;
};
inline constexpr look open_look{"#85e2ff", "black"};    // tool bar, opening, adding
inline constexpr look start_look{"#fcf003", "black"};   // starting work
inline constexpr look delete_look{"#eb3434", "white"};  // deleting

// The words of a button command with the grooved look added to them.
inline std::vector<std::string> grooved(std::vector<std::string> words, look l) {
    words.insert(words.end(), {"-borderwidth", "2", "-relief", "groove", "-bg", l.background, "-fg",
                               l.foreground});
    return words;
}

}  // namespace style
