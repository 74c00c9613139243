# preset_list.cmake - print the visible configure presets, one a line: the name, then "target" for a
# target (it inherits target or cross: cmake/NAME.cmake is its toolchain file) or "variant" for a
# compiler or sanitizer variant of one, then "sanitized" where the preset turns LIBC_FATAL_SANITIZE on.
# SPDX-License-Identifier: MIT
# Usage: cmake -P cmake/preset_list.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json json)
string(JSON count LENGTH "${json}" configurePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" configurePresets ${i} name)
  string(JSON hidden ERROR_VARIABLE none GET "${json}" configurePresets ${i} hidden)
  if(hidden)
    continue()
  endif()
  string(JSON parents ERROR_VARIABLE none GET "${json}" configurePresets ${i} inherits)
  set(kind variant)
  if(parents MATCHES "^(target|cross)$" OR parents MATCHES "\"(target|cross)\"")
    set(kind target)
  endif()
  string(JSON sanitize ERROR_VARIABLE none GET "${json}" configurePresets ${i} cacheVariables LIBC_FATAL_SANITIZE)
  if(sanitize)
    string(APPEND kind " sanitized")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name} ${kind}")
endforeach()
