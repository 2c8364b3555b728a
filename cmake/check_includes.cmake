# The include rule of docs/architecture.md, checked over a source tree:
#   cmake -DSOURCE_ROOT=<dir holding the layers, normally src> -P cmake/check_includes.cmake
# Fails naming every include that runs against it. Quoted includes are ours; of the <...> ones
# only SDL's count: they belong to the SDL back ends alone.
#
# A file's folder is its layer: src/app, src/menu, ..., and each folder of src/platform on its
# own (src/platform/engine, src/platform/store, ...). An include names its target by the same
# path from src, so its first folder (two under platform/) is the layer it reaches into.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_ROOT)
  message(FATAL_ERROR "include rule: set SOURCE_ROOT to the folder that holds the layers")
endif()
get_filename_component(SOURCE_ROOT "${SOURCE_ROOT}" ABSOLUTE)

set(engine platform/engine platform/store platform/device platform/ads platform/sdl)
set(game model gameplay menu popups localization learning)

# What each layer may include. The engine hands the game its store and device services through
# engine.h; the store and the device services stand on nothing of ours.
set(allowed_platform/engine platform/engine platform/store platform/device)
set(allowed_platform/store  platform/store)
set(allowed_platform/device platform/device)
set(allowed_platform/ads    platform/ads platform/engine)
set(allowed_platform/sdl    platform/sdl platform/engine)
# The game's headers see only the engine, the model and their own folder; its sources also see
# the other controllers, which they reach through the hub (model/bridge_configuration.h).
foreach(layer ${game})
  set(allowed_header_${layer} ${engine} model ${layer})
  set(allowed_${layer} ${engine} ${game})
endforeach()
set(allowed_app   ${engine} ${game} app)
set(allowed_crawl ${engine} ${game} app crawl)
set(allowed_web   ${engine} ${game} app web)

function(layer_of path out)
  if(path MATCHES "^platform/([^/]+)/")
    set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "include rule: no sources under ${SOURCE_ROOT}")
endif()
set(faults "")
foreach(file ${files})
  layer_of("${file}" layer)
  if(NOT DEFINED allowed_${layer})
    list(APPEND faults "${file}: in no layer of the rule (a new folder, or a file straight in platform/?)")
    continue()
  endif()
  set(allowed ${allowed_${layer}})
  if(file MATCHES "\\.h$" AND DEFINED allowed_header_${layer})
    set(allowed ${allowed_header_${layer}})
  endif()
  file(STRINGS "${SOURCE_ROOT}/${file}" sdl REGEX "^[ \t]*#[ \t]*include[ \t]*<SDL")
  if(sdl AND NOT layer STREQUAL "platform/sdl")
    list(APPEND faults "${file}: includes SDL outside platform/sdl/")
  endif()
  file(STRINGS "${SOURCE_ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    layer_of("${target}" reached)
    if(NOT reached IN_LIST allowed)
      list(APPEND faults "${file}: includes \"${target}\"")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "include rule: ${count} fault(s) against the rule in docs/architecture.md:\n  ${listed}")
endif()
list(LENGTH files count)
message(STATUS "include rule: ${count} files keep to it")
