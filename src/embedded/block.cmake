# The asset block, generated at build time from the pictures, in the order in
# which the extraction writes them.
set(ASSET_PICTURES
  add_book.ico add_book.png beach_ball.png Bookshelf.ico download.ico download.png
  download2.png quenmark.ico quenmark.png IMG_0228.JPG open_book.ico open_book.png
  refresh.png search_icon.ico search_icon.png settings_icon.png transparent.png)
list(TRANSFORM ASSET_PICTURES PREPEND ${CMAKE_CURRENT_LIST_DIR}/pictures/)

add_executable(make_asset_block
  ${CMAKE_CURRENT_LIST_DIR}/generate/make_block.cpp ${CMAKE_CURRENT_LIST_DIR}/rows.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/rules.cpp)
target_include_directories(make_asset_block PRIVATE ${CMAKE_SOURCE_DIR}/src)

set(ASSET_BLOCK ${CMAKE_BINARY_DIR}/generated/asset_block.cpp)
add_custom_command(
  OUTPUT ${ASSET_BLOCK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_asset_block ${ASSET_BLOCK} ${ASSET_PICTURES}
  DEPENDS make_asset_block ${ASSET_PICTURES}
  COMMENT "Generating the asset block"
  VERBATIM)

list(FILTER CORE_SOURCES EXCLUDE REGEX "/src/embedded/generate/")
list(APPEND CORE_SOURCES ${ASSET_BLOCK})
