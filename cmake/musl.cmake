# musl.cmake - the part the musl toolchain files share: the host's GCC through musl's specs file,
# for Debian's musl triplet libc_fatal_musl_triplet, with the flags libc_fatal_musl_flags.
# SPDX-License-Identifier: MIT
# Debian ships no C++ library for musl: the tests that need none are built
# (libc_fatal_c_only, tests/CMakeLists.txt).
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${libc_fatal_musl_triplet})
set(libc_fatal_c_only ON)
# The shared library's one NEEDED entry, the C library; and no static
# opt-in: musl defines no symbol of the routine's name (tests/CMakeLists.txt).
set(libc_fatal_c_library libc.so)
set(libc_fatal_static_opt_in "")
set(libc_fatal_test_packages pkg-config)

# The specs file: the installed one, or where musl-dev for the architecture
# cannot be installed beside the host's (libc_fatal_musl_unpack names
# it), one unpacked from it into build/, its paths rewritten into the
# unpacked tree.  Its link line drops the driver's own emulation option,
# which the rewrite puts back as libc_fatal_musl_emulation.  Unpacked once,
# not when a script reads the facts here (cmake -P).
set(specs /usr/lib/${libc_fatal_musl_triplet}/musl-gcc.specs)
if(libc_fatal_musl_unpack)
  string(REPLACE ":" "-" unpacked ${libc_fatal_musl_unpack})
  set(unpacked ${CMAKE_CURRENT_LIST_DIR}/../build/${unpacked})
  cmake_path(NORMAL_PATH unpacked)
  set(specs ${unpacked}/musl-gcc.specs)
  if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT EXISTS ${specs})
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked}/download)
    # apt's own user writes the download.
    file(CHMOD ${unpacked}/download DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE
      WORLD_READ WORLD_WRITE WORLD_EXECUTE)
    # Three tries, the lists read again between them.
    foreach(try RANGE 1 3)
      execute_process(COMMAND apt-get download -qq ${libc_fatal_musl_unpack}
        WORKING_DIRECTORY ${unpacked}/download RESULT_VARIABLE failed)
      if(NOT failed)
        break()
      endif()
      message(STATUS "apt-get download ${libc_fatal_musl_unpack} failed (try ${try} of 3)")
      execute_process(COMMAND apt-get update -qq)
    endforeach()
    file(GLOB deb ${unpacked}/download/*.deb)
    if(failed OR NOT deb)
      message(FATAL_ERROR "apt-get download ${libc_fatal_musl_unpack} failed (its architecture "
        "added, and apt-get update first?)")
    endif()
    execute_process(COMMAND dpkg-deb -x ${deb} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
    # The C library to link with is the installed package's (musl, which
    # holds libc.so), beside the unpacked archive.
    foreach(folder IN ITEMS /usr/lib /lib)
      if(EXISTS ${folder}/${libc_fatal_musl_triplet}/libc.so)
        file(CREATE_LINK ${folder}/${libc_fatal_musl_triplet}/libc.so
          ${unpacked}/usr/lib/${libc_fatal_musl_triplet}/libc.so SYMBOLIC)
        break()
      endif()
    endforeach()
    if(NOT EXISTS ${unpacked}/usr/lib/${libc_fatal_musl_triplet}/libc.so)
      message(FATAL_ERROR "no libc.so of ${libc_fatal_musl_triplet}: is musl for it installed?")
    endif()
    file(READ ${unpacked}/usr/lib/${libc_fatal_musl_triplet}/musl-gcc.specs text)
    # (A path follows a space, a newline, -L, or a specs condition's ":",
    # as in musl 1.2.5's "%{static-pie:/usr/.../rcrt1.o; :/usr/.../Scrt1.o}".)
    string(REGEX REPLACE "([ \n:L])/usr/" "\\1${unpacked}/usr/" text "${text}")
    string(REPLACE "-nostdlib" "-nostdlib ${libc_fatal_musl_emulation}" text "${text}")
    file(WRITE ${specs} "${text}")
  endif()
endif()
string(JOIN " " flags ${libc_fatal_musl_flags} -specs ${specs})
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")
