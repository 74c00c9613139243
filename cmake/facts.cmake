# facts.cmake - the one way a toolchain file states a fact of its target (docs/architectures.md), so
# that no file silently overrides what another stated.
# SPDX-License-Identifier: MIT

# libc_fatal_fact(NAME VALUE...): the fact NAME is VALUE; a fact stated
# already with another value is an error that names both.
# libc_fatal_fact(NAME APPEND VALUE...): adds to the list NAME (the Debian
# packages a preset needs), each value once.
function(libc_fatal_fact name)
  if("${ARGV1}" STREQUAL "APPEND")
    list(SUBLIST ARGN 1 -1 values)
    set(list ${${name}} ${values})
    list(REMOVE_DUPLICATES list)
    set(${name} ${list} PARENT_SCOPE)
  elseif(DEFINED ${name} AND NOT "${${name}}" STREQUAL "${ARGN}")
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${name} is \"${${name}}\" already; "
      "it cannot be \"${ARGN}\" too")
  else()
    set(${name} ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

# libc_fatal_unpacked(VAR PACKAGE): the folder that PACKAGE (NAME:ARCH, one
# of the libc_fatal_unpack facts) is unpacked into before configure:
# LIBC_FATAL_UNPACKED/NAME-ARCH, where LIBC_FATAL_UNPACKED is build/unpacked
# (scripts/need_packages.sh unpacks there) or the folder a user names (the
# README's /opt/unpacked).
function(libc_fatal_unpacked var package)
  set(folder ${LIBC_FATAL_UNPACKED})
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../build/unpacked)
  endif()
  string(REPLACE ":" "-" name ${package})
  set(folder ${folder}/${name})
  cmake_path(NORMAL_PATH folder)
  set(${var} ${folder} PARENT_SCOPE)
endfunction()
