# The asset block, generated at build time from the pictures, in the order in
# which the extraction writes them.
set(ASSET_PICTURES
  add_book.ico add_book.png beach_ball.png Bookshelf.ico download.ico download.png
  download2.png quenmark.ico quenmark.png IMG_0228.JPG open_book.ico open_book.png
  refresh.png search_icon.ico search_icon.png settings_icon.png transparent.png)
list(TRANSFORM ASSET_PICTURES PREPEND ${CMAKE_CURRENT_LIST_DIR}/pictures/)

set(MAKE_BLOCK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/generate/make_block.cpp ${CMAKE_CURRENT_LIST_DIR}/rows.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/rules.cpp)
if(CMAKE_CROSSCOMPILING)
  # The generator runs here, so it is built for the build machine.
  set(PAGROVO_HOST_CXX c++ CACHE STRING "C++ compiler for the build machine")
  set(MAKE_ASSET_BLOCK ${CMAKE_BINARY_DIR}/host/make_asset_block)
  add_custom_command(
    OUTPUT ${MAKE_ASSET_BLOCK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${PAGROVO_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}/src -o ${MAKE_ASSET_BLOCK}
            ${MAKE_BLOCK_SOURCES}
    DEPENDS ${MAKE_BLOCK_SOURCES}
    COMMENT "Building the asset block generator for the build machine"
    VERBATIM)
else()
  add_executable(make_asset_block ${MAKE_BLOCK_SOURCES})
  target_include_directories(make_asset_block PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set(MAKE_ASSET_BLOCK make_asset_block)
endif()

set(ASSET_BLOCK ${CMAKE_BINARY_DIR}/generated/asset_block.cpp)
add_custom_command(
  OUTPUT ${ASSET_BLOCK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${MAKE_ASSET_BLOCK} ${ASSET_BLOCK} ${ASSET_PICTURES}
  DEPENDS ${MAKE_ASSET_BLOCK} ${ASSET_PICTURES}
  COMMENT "Generating the asset block"
  VERBATIM)

list(FILTER CORE_SOURCES EXCLUDE REGEX "/src/embedded/generate/")
list(APPEND CORE_SOURCES ${ASSET_BLOCK})
