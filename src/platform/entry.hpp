// The program's own start (src/main.cpp), which the system's entry in
// posix/entry.cpp or windows/entry.cpp calls with UTF-8 arguments.
#pragma once

int program_main(int argc, char** argv);
