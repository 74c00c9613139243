# musl.cmake - the part the musl toolchain files share: the host's GCC through musl's specs file,
# for Debian's musl triplet libc_fatal_musl_triplet, with the flags libc_fatal_musl_flags.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
# Debian ships no C++ library for musl: the tests that need none are built
# (libc_fatal_c_only, tests/CMakeLists.txt and tests/kernel/CMakeLists.txt).
# The compilers: the target's toolchain file's, else the host's GCC.
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER gcc)
  set(CMAKE_CXX_COMPILER g++)
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${libc_fatal_musl_triplet})
libc_fatal_fact(libc_fatal_c_only ON)
# The shared library's one NEEDED entry, the C library; and no static
# opt-in: musl defines no symbol of the routine's name (tests/CMakeLists.txt).
libc_fatal_fact(libc_fatal_c_library libc.so)
libc_fatal_fact(libc_fatal_static_opt_in "")
libc_fatal_fact(libc_fatal_test_packages APPEND pkg-config)
# musl's headers hold no kernel headers (linux/, asm/), which the tests'
# seccomp rows include: the target's own, from Debian's linux-libc-dev, in
# the cross sysroot, or for x86 the host's (its asm/ serves -m32 and -m64).
if(libc_fatal_sysroot)
  libc_fatal_fact(libc_fatal_kernel_headers ${libc_fatal_sysroot}/include)
else()
  libc_fatal_fact(libc_fatal_kernel_headers /usr/include /usr/include/x86_64-linux-gnu)
endif()

# The specs file: the installed one; or, where musl-dev for the
# architecture cannot be installed beside the host's, the one of the
# package unpacked before configure (libc_fatal_unpack) into
# LIBC_FATAL_UNPACKED/NAME-ARCH: build/unpacked, where the scripts unpack
# it (scripts/need_packages.sh), or the folder a user names (the README's
# /opt/unpacked).  It is written here once into that tree with its paths
# rewritten into it, so that programs built against an install link with
# it there.  Its link line drops the
# driver's own emulation option, which the rewrite puts back as
# libc_fatal_musl_emulation.  Not when a script reads the facts (cmake -P).
set(specs /usr/lib/${libc_fatal_musl_triplet}/musl-gcc.specs)
if(libc_fatal_unpack)
  if(NOT LIBC_FATAL_UNPACKED)
    set(LIBC_FATAL_UNPACKED ${CMAKE_CURRENT_LIST_DIR}/../build/unpacked)
  endif()
  # (The compiler checks' projects read this file again.)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LIBC_FATAL_UNPACKED)
  string(REPLACE ":" "-" unpacked ${libc_fatal_unpack})
  set(unpacked ${LIBC_FATAL_UNPACKED}/${unpacked})
  cmake_path(NORMAL_PATH unpacked)
  set(specs ${unpacked}/musl-gcc.specs)
  set(lib ${unpacked}/usr/lib/${libc_fatal_musl_triplet})
  if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT EXISTS ${specs})
    if(NOT EXISTS ${lib}/musl-gcc.specs)
      message(FATAL_ERROR "${libc_fatal_unpack} is not unpacked into ${unpacked}: "
        "scripts/test --preset PRESET installs and unpacks what a preset needs (scripts/need_packages.sh); "
        "the README unpacks it into /opt/unpacked, which -DLIBC_FATAL_UNPACKED=/opt/unpacked names")
    endif()
    # The C library to link with is the installed package's (musl, which
    # holds libc.so), beside the unpacked archive.
    foreach(folder IN ITEMS /usr/lib /lib)
      if(EXISTS ${folder}/${libc_fatal_musl_triplet}/libc.so)
        file(CREATE_LINK ${folder}/${libc_fatal_musl_triplet}/libc.so ${lib}/libc.so SYMBOLIC)
        break()
      endif()
    endforeach()
    if(NOT EXISTS ${lib}/libc.so)
      message(FATAL_ERROR "no libc.so of ${libc_fatal_musl_triplet}: is musl for it installed?")
    endif()
    file(READ ${lib}/musl-gcc.specs text)
    # (A path follows a space, a newline, -L, or a specs condition's ":",
    # as in musl 1.2.5's "%{static-pie:/usr/.../rcrt1.o; :/usr/.../Scrt1.o}".)
    string(REGEX REPLACE "([ \n:L])/usr/" "\\1${unpacked}/usr/" text "${text}")
    string(REPLACE "-nostdlib" "-nostdlib ${libc_fatal_musl_emulation}" text "${text}")
    file(WRITE ${specs}.part "${text}")
    file(RENAME ${specs}.part ${specs})
  endif()
endif()
string(JOIN " " flags ${libc_fatal_musl_flags} -specs ${specs})
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")
