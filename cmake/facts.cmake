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
