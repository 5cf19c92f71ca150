#include "app/bookshelf.hpp"

// The text a new config.ini starts with: every line a comment or empty, so it
// holds no book and no background.
const std::string data =
    "###Pagrovo專用設定檔###\n"
    "# 此設定檔可用來新增電子書至App內的列表\n"
    "# '#' 是註釋(要應用設定檔的某一行請把'#' 刪除\n"
    "\n"
    "### 使用方法 ###\n"
    "# Add>{電子書名稱}~{可執行檔路徑}\n"
    "# 新增完記得把 '#' 刪掉\n"
    "# > 設定主介面背景 <\n"
    "# SetBackground>{背景路徑}\n"
    "# > 設定每個選項之間的間隔大小 <\n"
    "# SetSize>{數字}\n"
    "# ======================================\n";
