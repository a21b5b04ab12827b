# The libraries that read what a user gives in code of their own: the JSON parser (simdjson), the
# XML parser (pugixml) and Unicode's normal forms and case folding (utf8proc). Each writes into
# buffers of its own: the JSON parser unescapes every string into one, the XML parser decodes the
# text in place, utf8proc maps a text into one that it allocates. Only where that code is built
# with the sanitizers does a write past such a buffer show where it is made: MEPB_<NAME>_SOURCE,
# where it names a folder of the library's source, builds the library from it with this build's
# own flags in place of the installed one. build.sh fetches the sources of the installed versions
# for the sanitized and fuzz builds.
foreach(name SIMDJSON PUGIXML UTF8PROC)
  set(MEPB_${name}_SOURCE "" CACHE PATH
      "A folder of the library's source, built with this build's flags in place of the installed library")
endforeach()

# Builds the static library `target` of the files `files` (below the source folder) of the library
# whose source MEPB_<name>_SOURCE names, with its headers in the folder `include` of the source.
function(mepb_library_from_source name target include)
  set(dir ${MEPB_${name}_SOURCE})
  set(sources)
  foreach(f IN LISTS ARGN include)
    if(NOT EXISTS ${dir}/${f})
      message(FATAL_ERROR "MEPB_${name}_SOURCE is ${dir}, which holds no ${f}")
    endif()
  endforeach()
  list(TRANSFORM ARGN PREPEND ${dir}/ OUTPUT_VARIABLE sources)
  add_library(${target} STATIC ${sources})
  # Its headers before the installed ones; its warnings are the library's, not ours to make errors.
  target_include_directories(${target} SYSTEM BEFORE PUBLIC ${dir}/${include})
  target_compile_options(${target} PRIVATE -w)
  # utf8proc measures a text's mapping by writing it to no buffer, offset by zero: defined in C++
  # and no write, though C leaves it undefined; the sanitizers are here for the writes.
  if(MEPB_SANITIZE OR MEPB_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=pointer-overflow)
  endif()
  message(STATUS "${target}: built from ${dir}")
endfunction()

# The library `name` as the target `imported`: the installed package `package`, or the static
# library of the files `ARGN` of its source, with the headers of its folder `include`.
macro(mepb_library name package imported include)
  if(MEPB_${name}_SOURCE)
    string(TOLOWER mepb_${name} mepb_target)
    mepb_library_from_source(${name} ${mepb_target} ${include} ${ARGN})
    add_library(${imported} ALIAS ${mepb_target})
  else()
    find_package(${package} REQUIRED)
  endif()
endmacro()

# The libraries, found or built; called where the configuration defines its targets.
macro(mepb_libraries)
  mepb_library(SIMDJSON simdjson simdjson::simdjson singleheader singleheader/simdjson.cpp)
  mepb_library(PUGIXML pugixml pugixml::pugixml src src/pugixml.cpp)

  # Unicode's normal forms and case folding: the archive, where there is one, as a program that
  # loads one library fewer starts sooner, which a short Partsmith run feels.
  if(MEPB_UTF8PROC_SOURCE)
    enable_language(C)
    mepb_library_from_source(UTF8PROC mepb_utf8proc . utf8proc.c)
    target_compile_definitions(mepb_utf8proc PUBLIC UTF8PROC_STATIC)
    set(UTF8PROC_LIBRARY mepb_utf8proc)
    set(UTF8PROC_INCLUDE_DIR ${MEPB_UTF8PROC_SOURCE})
  else()
    find_library(UTF8PROC_LIBRARY NAMES libutf8proc.a utf8proc REQUIRED)
    find_path(UTF8PROC_INCLUDE_DIR utf8proc.h REQUIRED)
  endif()
endmacro()
