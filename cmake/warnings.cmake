# Warning flags for our own targets.
function(mirodel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MIRODEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 reports -Wrestrict on std::string concatenation inlined at -O2 and
    # above, where no overlap exists; keep the warning, but not as an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()
