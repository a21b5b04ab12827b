# Every test can be named by hand: each ctest name is made of letters, digits and `_ . / -` alone,
# so that it can be typed after `ctest -R` or `--gtest_filter` (a parameterised case by the name its
# suite gives it, not by its parameter as gtest prints it).
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N --test-dir ${BUILD} OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
# Kept out of the list's syntax; either is a character the check refuses anyway.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" lines "${listing}")
set(bad "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
  if(NOT name MATCHES "^[A-Za-z0-9_./-]+$")
    string(APPEND bad "\n  ${name}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "tests whose names cannot be typed:${bad}")
endif()
