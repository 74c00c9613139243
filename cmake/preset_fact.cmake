# preset_fact.cmake - print a fact that the toolchain files of configure presets set, such as the
# Debian packages they ask for (libc_fatal_packages).
# SPDX-License-Identifier: MIT
# Usage: cmake -DFACT=VARIABLE -DPRESETS="NAME;..." -P cmake/preset_fact.cmake
# Each preset's toolchain file is the one CMake itself resolves for it
# (cmake --preset NAME -N, which configures nothing), and the variable's
# values are printed, one a line, without repeats.
cmake_minimum_required(VERSION 3.25)
set(source_dir ${CMAKE_CURRENT_LIST_DIR}/..)

# toolchain_of(NAME OUT): the toolchain file of preset NAME, or "".
function(toolchain_of name out)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${name} -N WORKING_DIRECTORY ${source_dir}
    OUTPUT_VARIABLE shown ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "no configure preset ${name}: ${error}")
  endif()
  set(file "")
  if(shown MATCHES "\n  CMAKE_TOOLCHAIN_FILE(:[A-Z]+)?=\"([^\n]*)\"\n")
    set(file ${CMAKE_MATCH_2})
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# fact_of(FILE): the file's FACT, read in a scope of its own.
function(fact_of file)
  unset(${FACT})
  include(${file})
  set(values ${values} ${${FACT}} PARENT_SCOPE)
endfunction()

set(values "")
foreach(preset IN LISTS PRESETS)
  toolchain_of(${preset} file)
  if(file)
    fact_of(${file})
  endif()
endforeach()
list(REMOVE_DUPLICATES values)
foreach(value IN LISTS values)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${value})
endforeach()
