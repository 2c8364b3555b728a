# Run after the browser build links (cmake -P, SITE and PICTURES set; PICTURES may be left out on
# a site already built): each file a player downloads also as .br and .gz beside it, for a server
# that sends the compressed copy the browser accepts, and sizes.json with the full sizes, which the
# page's loading bar counts against (a compressed answer's length says nothing of how many bytes
# the page will receive), and under "pictures" the files of geoquiz-pictures.data, names and sizes
# in order.
function(compress file)
  execute_process(COMMAND brotli -f -k -n -q 11 -o ${file}.br ${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "brotli could not compress ${file}")
  endif()
  execute_process(COMMAND gzip -9 -n -c ${file} OUTPUT_FILE ${file}.gz RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

set(sizes)
foreach(name geoquiz.js geoquiz.wasm geoquiz.data geoquiz-pictures.data index.html)
  set(file ${SITE}/${name})
  compress(${file})
  file(SIZE ${file} size)
  list(APPEND sizes "\"${name}\": ${size}")
endforeach()
if(DEFINED PICTURES)
  file(READ ${PICTURES} pictures)
  string(STRIP "${pictures}" pictures)
else()
  # Run again on a site already built (a changed file): its pictures list stays as it was.
  file(READ ${SITE}/sizes.json old)
  string(JSON pictures GET "${old}" pictures)
endif()
list(APPEND sizes "\"pictures\": ${pictures}")
list(JOIN sizes ", " sizes)
file(WRITE ${SITE}/sizes.json "{${sizes}}\n")
compress(${SITE}/sizes.json)
include(${CMAKE_CURRENT_LIST_DIR}/web_offline.cmake)
