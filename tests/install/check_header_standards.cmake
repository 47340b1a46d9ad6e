# cmake -DC_COMPILER=... -DCXX_COMPILER=... -DSOURCE=headers_alone.c -DINCLUDES="a;b"
#       -P check_header_standards.cmake
# Compiles SOURCE (which includes the public headers) as C89 to C17 and as C++98 to C++20, with
# -pedantic and every warning an error. Fails naming each standard that does not compile.
set(c_standards c89 c99 c11 c17)
set(cxx_standards c++98 c++11 c++14 c++17 c++20)
set(warnings -pedantic -Wall -Wextra -Werror)

set(include_flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags -I${dir})
endforeach()

set(failed)
macro(compile compiler language standard)
  execute_process(
      COMMAND ${compiler} -x ${language} -std=${standard} ${warnings} ${include_flags}
              -fsyntax-only ${SOURCE}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(STATUS "${standard}: compiles")
  else()
    message("${standard}: ${output}")
    list(APPEND failed ${standard})
  endif()
endmacro()

foreach(standard IN LISTS c_standards)
  compile(${C_COMPILER} c ${standard})
endforeach()
foreach(standard IN LISTS cxx_standards)
  compile(${CXX_COMPILER} c++ ${standard})
endforeach()
if(failed)
  message(FATAL_ERROR "the public headers do not compile as ${failed}")
endif()
