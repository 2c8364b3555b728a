# The browser build's libraries, from the prefix scripts/web builds. Linked by full path: the
# compiler's own -l names would fetch its ports, which cannot be downloaded here. The targets
# take the desktop's names so that the rest of the build reads the same.
set(GEOQUIZ_WEB_PREFIX "" CACHE PATH "Where scripts/web installed the browser build's libraries")
if(NOT IS_DIRECTORY "${GEOQUIZ_WEB_PREFIX}/lib")
  message(FATAL_ERROR "GEOQUIZ_WEB_PREFIX must name the libraries' prefix; scripts/web sets it")
endif()
set(web_lib ${GEOQUIZ_WEB_PREFIX}/lib)

function(web_target name)
  add_library(${name} INTERFACE IMPORTED)
  set(libs)
  foreach(lib ${ARGN})
    if(NOT EXISTS ${web_lib}/${lib})
      message(FATAL_ERROR "missing ${web_lib}/${lib}: run scripts/web deps")
    endif()
    list(APPEND libs ${web_lib}/${lib})
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${GEOQUIZ_WEB_PREFIX}/include;${GEOQUIZ_WEB_PREFIX}/include/SDL2"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

web_target(PkgConfig::SDL2 libSDL2_mixer.a libvorbisfile.a libvorbis.a libogg.a libSDL2_ttf.a libfreetype.a
           libSDL2_image.a libwebp.a libpng16.a libz.a libSDL2.a)
web_target(ZLIB::ZLIB libz.a)
web_target(SQLite::SQLite3 libsqlite3.a)
web_target(nlohmann_json::nlohmann_json)
add_library(Threads::Threads INTERFACE IMPORTED)
