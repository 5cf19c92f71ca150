// The fixed web addresses that buttons open in the default browser.
#pragma once

namespace web {

// The main window's browser button.
inline constexpr const char* browser_address = "https://www.example.com/";
// The settings window's theme button.
inline constexpr const char* theme_address = "https://www.example.com/themes/";

}  // namespace web
