# Warnings are on for our own code; third-party headers come in as system
# includes. They are errors only with LUMORA_WERROR (our scripts and CI turn
# it on), so a packager's build does not fail on a newer compiler's warning.
option(LUMORA_WERROR "Treat warnings in our own code as errors" OFF)
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s string
  # concatenation that cannot happen (its bug 105329); the warning says
  # nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(LUMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
