# The Windows side of the build: Tcl/Tk cross-built from source into
# PAGROVO_TCLTK_DIR, libvips from its prebuilt DLL (PAGROVO_VIPS_DIR) with the
# headers and C++ wrapper sources of the matching development package
# (PAGROVO_VIPS_DEV_DIR). No pkg-config: nothing here is installed for the
# target. scripts/build_windows.sh sets all three up.
set(PAGROVO_TCLTK_DIR "" CACHE PATH "Tcl/Tk built for Windows (bin, include, lib)")
set(PAGROVO_VIPS_DIR "" CACHE PATH "The Windows libvips package (lib/libvips-42.dll)")
set(PAGROVO_VIPS_DEV_DIR "" CACHE PATH "The libvips development package (include, cplusplus)")
foreach(dir PAGROVO_TCLTK_DIR PAGROVO_VIPS_DIR PAGROVO_VIPS_DEV_DIR)
  if(NOT IS_DIRECTORY "${${dir}}")
    message(FATAL_ERROR "${dir} is not set to a folder; use scripts/build_windows.sh")
  endif()
endforeach()

# The program's resources: icon, manifest and version.
enable_language(RC)

# The version resource carries the About window's version: "2.0beta4" is
# 2.0.0.4, marked as a pre-release.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/app/bookshelf.hpp version_line
     REGEX "^inline const std::string version = \"")
if(NOT version_line MATCHES "\"(([0-9]+)\\.([0-9]+)([a-z]*)([0-9]*))\"")
  message(FATAL_ERROR "no version in src/app/bookshelf.hpp")
endif()
set(PAGROVO_VERSION ${CMAKE_MATCH_1})
set(build_number ${CMAKE_MATCH_5})
if(build_number STREQUAL "")
  set(build_number 0)
endif()
set(PAGROVO_VERSION_NUMBERS "${CMAKE_MATCH_2},${CMAKE_MATCH_3},0,${build_number}")
if(CMAKE_MATCH_4 STREQUAL "")
  set(PAGROVO_VERSION_FLAGS 0)
else()
  set(PAGROVO_VERSION_FLAGS VS_FF_PRERELEASE)
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/platform/windows/pagrovo_version.h.in
               ${CMAKE_BINARY_DIR}/generated/pagrovo_version.h @ONLY)

add_library(pagrovo_tk INTERFACE)
target_include_directories(pagrovo_tk SYSTEM INTERFACE ${PAGROVO_TCLTK_DIR}/include)
target_link_libraries(pagrovo_tk INTERFACE
  ${PAGROVO_TCLTK_DIR}/lib/libtk86.dll.a ${PAGROVO_TCLTK_DIR}/lib/libtcl86.dll.a)

# The wrapper's own sources; vips-operators.cpp is included by VImage.cpp.
file(GLOB VIPS_CPP_SOURCES ${PAGROVO_VIPS_DEV_DIR}/cplusplus/V*.cpp)
add_library(vips_cpp STATIC ${VIPS_CPP_SOURCES})
set(VIPS_INCLUDES
  ${PAGROVO_VIPS_DEV_DIR}/include
  ${PAGROVO_VIPS_DIR}/lib/glib-2.0/include
  ${PAGROVO_VIPS_DEV_DIR}/include/glib-2.0)
target_include_directories(vips_cpp SYSTEM PUBLIC ${VIPS_INCLUDES})
target_compile_options(vips_cpp PRIVATE -w)
target_link_libraries(vips_cpp PUBLIC ${PAGROVO_VIPS_DIR}/lib/libvips-42.dll)

add_library(pagrovo_vips INTERFACE)
target_link_libraries(pagrovo_vips INTERFACE vips_cpp)

# No MinGW runtime DLL beside the program.
add_link_options(-static)

# GCC 12 warns falsely about std::string concatenation at -O2 (its bug 105329).
add_compile_options(-Wno-restrict)
