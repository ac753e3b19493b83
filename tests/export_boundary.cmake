# The export boundary: the shared library's dynamic symbols are exactly the
# functions that the installed headers declare with YPLAT_API.
#
#   cmake -DLIBRARY=<libseamcraft.so> -DHEADERS=<h1|h2|...> -DNM=<nm>
#         [-DPLUGIN=<library opened at run time>] -P export_boundary.cmake
#
# Checked both ways, so that the boundary cannot drift:
#   - every YPLAT_API declaration of an installed header is a defined dynamic
#     symbol of the library (a definition that misses its header's
#     declaration is built hidden and would be lost);
#   - every defined dynamic symbol is such a declaration: no internal C
#     function and no C++ symbol but those of the batch interface's class
#     (namespace YovarMosaic; the version script keeps the standard library's
#     template instances local);
#   - an installed header declares no function without YPLAT_API: internal
#     declarations live in internal headers beside their sources.
# With PLUGIN, every platform function (y-prefixed) that the library opened at
# run time leaves undefined must be exported too: it resolves them from the
# process that loads it.
#
# The declarations are read from the headers with comments and preprocessor
# lines removed, split at the semicolons outside braces; a declaration's name
# is the identifier before its first parenthesis.

cmake_minimum_required(VERSION 3.25)

foreach(_var LIBRARY HEADERS NM)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "export_boundary: ${_var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" _headers "${HEADERS}")

# The linker's own symbols and the toolchain's (sanitizer runtimes), which no
# header declares: names that C reserves for the implementation.
set(_toolchain_exact _edata _end _init _fini __bss_start _DYNAMIC _GLOBAL_OFFSET_TABLE_)
set(_toolchain_prefix "^__")

# ---- Declarations of the installed headers ----
set(_declared)
set(_undeclared_functions)
foreach(_h IN LISTS _headers)
  file(READ "${_h}" _text)
  # Brackets and semicolons are list syntax in CMake: brackets are renamed
  # first so that only the semicolons split the text.
  string(REPLACE "[" "<" _text "${_text}")
  string(REPLACE "]" ">" _text "${_text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " _text "${_text}")
  string(REGEX REPLACE "//[^\n]*" "" _text "${_text}")
  string(REGEX REPLACE "\\\\\n" " " _text "${_text}")
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" _text "${_text}")
  string(REGEX REPLACE "[\n\t ]+" " " _text "${_text}")
  set(_depth 0)
  foreach(_stmt IN LISTS _text)
    set(_before ${_depth})
    string(REGEX MATCHALL "{" _open "${_stmt}")
    string(REGEX MATCHALL "}" _close "${_stmt}")
    list(LENGTH _open _nopen)
    list(LENGTH _close _nclose)
    math(EXPR _depth "${_depth} + ${_nopen} - ${_nclose}")
    if(_depth GREATER 0)
      continue()  # a field of a struct or union body, or inside a namespace
    endif()
    if(_before GREATER 0)
      # A body closes in this statement: what follows its last brace (a
      # declaration after a namespace, say) is read on its own.
      string(REGEX REPLACE "^.*}" "" _stmt "${_stmt}")
    endif()
    if(_stmt MATCHES "YPLAT_API")
      string(REGEX REPLACE ".*YPLAT_API" "" _decl "${_stmt}")
      if(_decl MATCHES "^[^(]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*) ?\\(")
        list(APPEND _declared ${CMAKE_MATCH_1})
      elseif(_decl MATCHES "([A-Za-z_][A-Za-z0-9_]*) ?(<[^>]*>)? ?(=.*)?$")
        list(APPEND _declared ${CMAKE_MATCH_1})  # an exported variable
      else()
        message(FATAL_ERROR "export_boundary: cannot read the declaration in ${_h}: ${_stmt}")
      endif()
    elseif(_stmt MATCHES "\\(" AND NOT _stmt MATCHES "(^| )typedef ")
      string(STRIP "${_stmt}" _stmt)
      list(APPEND _undeclared_functions "${_h}: ${_stmt}")
    endif()
  endforeach()
endforeach()
list(LENGTH _declared _ndeclared)
if(_ndeclared EQUAL 0)
  message(FATAL_ERROR "export_boundary: no YPLAT_API declaration found in the headers")
endif()
list(REMOVE_DUPLICATES _declared)

# ---- Dynamic symbols of the library ----
function(dynamic_symbols file mode out)
  execute_process(COMMAND ${NM} -D ${mode} "${file}" OUTPUT_VARIABLE _nm
                  RESULT_VARIABLE _rc ERROR_VARIABLE _nmerr)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "export_boundary: ${NM} failed on ${file}: ${_nmerr}")
  endif()
  string(REPLACE "\n" ";" _lines "${_nm}")
  set(_names)
  foreach(_line IN LISTS _lines)
    # "<address> <type> <name>" (defined) or "<type> <name>" (undefined);
    # versioned names carry "@VERSION".
    if(_line MATCHES "([A-Za-z]) ([^ @]+)(@.*)?$")
      set(_name ${CMAKE_MATCH_2})
      if(NOT _name IN_LIST _toolchain_exact AND NOT _name MATCHES "${_toolchain_prefix}")
        list(APPEND _names ${_name})
      endif()
    endif()
  endforeach()
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

dynamic_symbols("${LIBRARY}" --defined-only _exported)

set(_problems)
foreach(_name IN LISTS _declared)
  if(NOT _name IN_LIST _exported)
    list(APPEND _problems "declared with YPLAT_API but not exported: ${_name}")
  endif()
endforeach()
foreach(_name IN LISTS _exported)
  if(_name MATCHES "^_Z" AND NOT _name MATCHES "11YovarMosaic")
    list(APPEND _problems "C++ symbol exported: ${_name}")
  elseif(_name MATCHES "^_Z")
    # The batch interface's class, declared YPLAT_API as a whole.
  elseif(NOT _name IN_LIST _declared)
    list(APPEND _problems "exported but declared by no installed header: ${_name}")
  endif()
endforeach()
foreach(_stmt IN LISTS _undeclared_functions)
  list(APPEND _problems "installed header declares a function without YPLAT_API: ${_stmt}")
endforeach()

if(DEFINED PLUGIN)
  dynamic_symbols("${PLUGIN}" --undefined-only _needed)
  foreach(_name IN LISTS _needed)
    if(_name MATCHES "^y[a-z]+_" AND NOT _name IN_LIST _exported)
      list(APPEND _problems "needed by ${PLUGIN} but not exported: ${_name}")
    endif()
  endforeach()
endif()

list(LENGTH _exported _nexported)
if(_problems)
  list(JOIN _problems "\n  " _report)
  message(FATAL_ERROR "export boundary broken (${_ndeclared} declared, "
                      "${_nexported} exported):\n  ${_report}")
endif()
message(STATUS "export boundary holds: ${_ndeclared} functions declared and exported")
