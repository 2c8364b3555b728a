# The browser build: the game as a .js and .wasm pair with its assets in two packages (what the
# first screens need in geoquiz.data, the levels' pictures in geoquiz-pictures.data, fetched after
# it: tools/web/split_assets.mjs), and our own page beside them (the compiler's page step crashes
# in Debian's packaged minifier).
file(WRITE ${CMAKE_BINARY_DIR}/library_funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
file(GLOB_RECURSE GEOQUIZ_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(web_assets ${CMAKE_BINARY_DIR}/assets)
add_custom_command(OUTPUT ${web_assets}/pictures.json ${web_assets}/geoquiz-pictures.data
  COMMAND ${GEOQUIZ_NODE} ${CMAKE_SOURCE_DIR}/tools/web/split_assets.mjs ${CMAKE_SOURCE_DIR}/assets ${web_assets}
  DEPENDS ${GEOQUIZ_ASSET_FILES} ${CMAKE_SOURCE_DIR}/tools/web/split_assets.mjs
  COMMENT "Splitting the assets for the browser")
add_custom_target(geoquiz_web_assets DEPENDS ${web_assets}/pictures.json)
add_executable(geoquiz_web src/web/main.cpp)
add_dependencies(geoquiz_web geoquiz_web_assets)
set_target_properties(geoquiz_web PROPERTIES OUTPUT_NAME geoquiz SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_libraries(geoquiz_web PRIVATE geoquiz_game geoquiz_built_scene)
target_link_options(geoquiz_web PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1
  # Only a browser runs it: no code for other hosts.
  -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,UTF8ToString,ccall]"
  "-sEXPORTED_FUNCTIONS=[_main,_geoquiz_dump,_geoquiz_box,_geoquiz_language,_geoquiz_stop,_geoquiz_hidden,_geoquiz_back,_geoquiz_safe_area,_geoquiz_expect,_geoquiz_arrived]"
  # Audio needs these; from a file, as the build tools would take their dollar signs for variables.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library_funcs.json"
  "SHELL:--preload-file ${web_assets}/first@/assets")
# Beside it, what installs it on a phone: the manifest, its icons (made by tools/web/make_icons.sh)
# and the service worker that keeps it for starts without a network.
file(GLOB GEOQUIZ_WEB_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/icons/*.png)
set_property(TARGET geoquiz_web APPEND PROPERTY LINK_DEPENDS ${web_assets}/pictures.json ${CMAKE_SOURCE_DIR}/web/index.html
             ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/web/sw.js ${GEOQUIZ_WEB_ICONS})
add_custom_command(TARGET geoquiz_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/site/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_BINARY_DIR}/site/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/web/icons ${CMAKE_BINARY_DIR}/site/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${web_assets}/geoquiz-pictures.data ${CMAKE_BINARY_DIR}/site/geoquiz-pictures.data
  COMMAND ${CMAKE_COMMAND} -DSITE=${CMAKE_BINARY_DIR}/site -DSW_TEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js
          -DPICTURES=${web_assets}/pictures.json -P ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake)

# The reference page for the start figures: one rectangle, with the same libraries and options.
add_executable(sdl_rect_web bench/web/sdl_rect.cpp)
set_target_properties(sdl_rect_web PROPERTIES OUTPUT_NAME rect SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site/reference)
target_link_libraries(sdl_rect_web PRIVATE PkgConfig::SDL2)
target_link_options(sdl_rect_web PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sENVIRONMENT=web)
# Sent compressed as the game's files are, so the two meet the same link.
add_custom_command(TARGET sdl_rect_web POST_BUILD
  COMMAND brotli -f -k -n -q 11 ${CMAKE_BINARY_DIR}/site/reference/rect.js ${CMAKE_BINARY_DIR}/site/reference/rect.wasm
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/bench/web/rect.html
          ${CMAKE_BINARY_DIR}/site/reference/index.html)

# The browser suite (label browser; `scripts/web test` runs it): headless Chromium plays the page
# served from the site folder and compares it with the desktop game of the dev build.
set(GEOQUIZ_DESKTOP_BINARY "${CMAKE_SOURCE_DIR}/build/dev/geoquiz" CACHE FILEPATH
    "The desktop game the browser suite compares with")
enable_testing()
add_test(NAME browser_suite COMMAND node --test play.test.mjs WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
set_tests_properties(browser_suite PROPERTIES LABELS browser TIMEOUT 300
  ENVIRONMENT "GEOQUIZ_SITE=${CMAKE_BINARY_DIR}/site;GEOQUIZ_BINARY=${GEOQUIZ_DESKTOP_BINARY}")
# The page as a phone meets it: installing, starting offline, an update, the back gesture.
add_test(NAME browser_phone COMMAND node --test phone.test.mjs WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
set_tests_properties(browser_phone PROPERTIES LABELS browser TIMEOUT 600
  ENVIRONMENT "GEOQUIZ_SITE=${CMAKE_BINARY_DIR}/site")
# The page at every shape of phone and tablet, by touch alone, with a screenshot of each in
# build/web/shots; installing, an update beside an open page, a reload mid-level.
add_test(NAME browser_mobile COMMAND node --test mobile.test.mjs WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
set_tests_properties(browser_mobile PROPERTIES LABELS browser TIMEOUT 900
  ENVIRONMENT "GEOQUIZ_SITE=${CMAKE_BINARY_DIR}/site;GEOQUIZ_SHOTS=${CMAKE_BINARY_DIR}/shots")
# What the page does around the game: tabs, storage, downloads, quitting, its server.
add_test(NAME browser_page COMMAND node --test page.test.mjs WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
set_tests_properties(browser_page PROPERTIES LABELS browser TIMEOUT 600
  ENVIRONMENT "GEOQUIZ_SITE=${CMAKE_BINARY_DIR}/site")
# The pictures of both packages, stored as WebP where smaller, are the PNGs' pixels exactly.
add_test(NAME browser_pictures COMMAND node --test pictures.test.mjs WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
set_tests_properties(browser_pictures PROPERTIES LABELS browser TIMEOUT 300
  ENVIRONMENT "GEOQUIZ_SITE=${CMAKE_BINARY_DIR}/site")
# The page fills the phone's screen at every shape the game takes, and taps still land.
add_test(NAME browser_fill COMMAND node --test fill.test.mjs WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
set_tests_properties(browser_fill PROPERTIES LABELS browser TIMEOUT 300
  ENVIRONMENT "GEOQUIZ_SITE=${CMAKE_BINARY_DIR}/site")
