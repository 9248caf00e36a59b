# Warning flags for our own targets.
function(mirodel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MIRODEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
