# The layers' rule on includes that the targets' include folders alone cannot
# state: the design's layer (engine/, app/) sees core/ through its public
# headers only. Checked when CMake runs; a source that names another of
# core/'s headers stops the configuration with the file and the line.
# The job and what its interface hands over: the settings and their value
# types (names), the outcome, the facts of a response, the split's owner
# interface, the names shared by the downloads of one component, the figures'
# formats, a request body read from a file and the request's header lines.
set(KORVA_CORE_PUBLIC_HEADERS
  downloadjob.h jobspec.h jobqueue.h jobend.h jobstate.h downloadend.h
  responsefacts.h splitowner.h outputreservations.h localeformats.h
  wgetnames.h freenames.h safenames.h filebytes.h requestlines.h qualifyurl.h)

function(korva_check_core_includes dir)
  file(GLOB core_headers RELATIVE ${PROJECT_SOURCE_DIR}/core ${PROJECT_SOURCE_DIR}/core/*.h)
  file(GLOB sources ${dir}/*.cpp ${dir}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(header IN_LIST core_headers AND NOT header IN_LIST KORVA_CORE_PUBLIC_HEADERS)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
        list(JOIN KORVA_CORE_PUBLIC_HEADERS ", " public)
        message(FATAL_ERROR "${shown} includes core/${header}: the design's layer sees core/ "
                            "through its public headers only (${public})")
      endif()
    endforeach()
  endforeach()
endfunction()
