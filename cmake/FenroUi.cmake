# The web interface, built and embedded into the program.
#
#   include(FenroUi)   (after find_package(OpenSSL), before the config layer)
#
# Defines:
#   PkgConfig::BROTLIDEC, PkgConfig::BROTLIENC   the Brotli libraries
#   fenro_embed_assets   the generator program (config/embed_assets_main.cpp)
#   fenro_ui_assets      static library with embedded_asset_table(), generated
#                        from the Vite build of ui/; link it into the program only
#
# The chain: ui/package-lock.json -> `npm ci` (only when the lock file changed)
# -> `vite build` into this build folder (whenever a page source changes) ->
# fenro_embed_assets -> embedded_assets.cpp.  Each build folder has its own
# build output, so builds in several folders never race on one dist folder.

find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

find_program(FENRO_NPM npm REQUIRED)
find_program(FENRO_NODE node REQUIRED)
execute_process(COMMAND ${FENRO_NODE} --version OUTPUT_VARIABLE fenro_node_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^v" "" fenro_node_version "${fenro_node_version}")
if(fenro_node_version VERSION_LESS 20.19)
  message(FATAL_ERROR "The web interface build needs Node.js 20.19 or newer; found ${fenro_node_version} "
                      "at ${FENRO_NODE}. Install a newer Node.js (bash scripts/install-deps.sh says how).")
endif()

set(FENRO_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(FENRO_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(fenro_ui_gen ${CMAKE_BINARY_DIR}/generated)

# npm ci: ui/node_modules is shared by every build folder, so the install is
# recorded beside the packages (the lock file's hash) and guarded by a lock.
add_custom_command(
  OUTPUT ${fenro_ui_gen}/npm-ci.stamp
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${FENRO_UI_DIR} -DNPM=${FENRO_NPM}
          -DSTAMP=${fenro_ui_gen}/npm-ci.stamp -P ${CMAKE_SOURCE_DIR}/cmake/FenroNpmCi.cmake
  DEPENDS ${FENRO_UI_DIR}/package-lock.json ${FENRO_UI_DIR}/package.json
          ${CMAKE_SOURCE_DIR}/cmake/FenroNpmCi.cmake
  COMMENT "npm ci in ui/"
  VERBATIM)

file(GLOB_RECURSE fenro_ui_sources CONFIGURE_DEPENDS
  ${FENRO_UI_DIR}/src/*
  ${FENRO_UI_DIR}/plugins/*
  ${FENRO_UI_DIR}/public/*)
list(APPEND fenro_ui_sources
  ${FENRO_UI_DIR}/index.html
  ${FENRO_UI_DIR}/vite.config.ts
  ${FENRO_UI_DIR}/tsconfig.json
  ${FENRO_UI_DIR}/package.json)

add_custom_command(
  OUTPUT ${fenro_ui_gen}/vite-build.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FENRO_UI_DIST}
  COMMAND ${FENRO_NODE} node_modules/vite/bin/vite.js build --logLevel warn --outDir ${FENRO_UI_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${fenro_ui_gen}/vite-build.stamp
  DEPENDS ${fenro_ui_gen}/npm-ci.stamp ${fenro_ui_sources}
  WORKING_DIRECTORY ${FENRO_UI_DIR}
  COMMENT "Vite build of ui/"
  VERBATIM)

add_executable(fenro_embed_assets ${CMAKE_SOURCE_DIR}/config/embed_assets_main.cpp)
target_include_directories(fenro_embed_assets PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(fenro_embed_assets PRIVATE fenro_config fenro_model fmt::fmt PkgConfig::BROTLIENC)

# The generator rewrites the source only when it changes (a byproduct, so
# Ninja rechecks its time): a page rebuilt to the same bytes recompiles nothing.
add_custom_command(
  OUTPUT ${fenro_ui_gen}/embed.stamp
  BYPRODUCTS ${fenro_ui_gen}/embedded_assets.cpp
  COMMAND fenro_embed_assets ${FENRO_UI_DIST} ${fenro_ui_gen}/embedded_assets.cpp
  COMMAND ${CMAKE_COMMAND} -E touch ${fenro_ui_gen}/embed.stamp
  DEPENDS fenro_embed_assets ${fenro_ui_gen}/vite-build.stamp
  COMMENT "Embedding the web interface"
  VERBATIM)

add_custom_target(fenro_ui_embed DEPENDS ${fenro_ui_gen}/embed.stamp)
add_library(fenro_ui_assets STATIC ${fenro_ui_gen}/embedded_assets.cpp)
add_dependencies(fenro_ui_assets fenro_ui_embed)
target_include_directories(fenro_ui_assets PUBLIC ${CMAKE_SOURCE_DIR})
