# musl.cmake - the part the musl toolchain files share: for Debian's musl triplet
# libc_fatal_musl_triplet, the host's GCC through musl's specs file, with the flags
# libc_fatal_musl_flags; or a cross target's clang (its toolchain file, included before this one),
# told where musl's files are, since clang reads no specs file.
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
# The shared library's one NEEDED entry, the C library (tests/CMakeLists.txt).
libc_fatal_fact(libc_fatal_c_library libc.so)
libc_fatal_fact(libc_fatal_test_packages APPEND pkg-config)
# musl's headers hold no kernel headers (linux/, asm/), which the tests'
# seccomp rows include: the target's own, from Debian's linux-libc-dev, in
# the cross sysroot of the C library, or for x86 the host's (its asm/
# serves -m32 and -m64).
if(libc_fatal_triplet)
  libc_fatal_fact(libc_fatal_kernel_headers /usr/${libc_fatal_triplet}/include)
else()
  libc_fatal_fact(libc_fatal_kernel_headers /usr/include /usr/include/x86_64-linux-gnu)
endif()
# The packages unpacked before configure, where musl for the architecture
# cannot be installed beside the host's packages (libc_fatal_unpack): the
# folder each is in (libc_fatal_unpacked).  (The compiler checks' projects
# read this file again.)
if(libc_fatal_unpack)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LIBC_FATAL_UNPACKED)
endif()
set(unpack_hint "scripts/test --preset PRESET installs and unpacks what a preset needs (scripts/need_packages.sh); "
  "the README unpacks it into /opt/unpacked, which -DLIBC_FATAL_UNPACKED=/opt/unpacked names")

if(libc_fatal_triplet)
  # A cross target: musl's headers, start files and archive from musl-dev,
  # its libc.so and loader from musl (the sysroot, cross.cmake), for the
  # musl triplet clang knows the loader's name by.  The target's linker,
  # since clang looks for one named by the musl triplet; and libgcc linked
  # in, for the cross GCC's libgcc_s is linked against the system C library.
  libc_fatal_unpacked(dev musl-dev:${libc_fatal_debian_arch})
  set(lib ${dev}/usr/lib/${libc_fatal_musl_triplet})
  if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT EXISTS ${lib}/crt1.o)
    message(FATAL_ERROR "musl-dev:${libc_fatal_debian_arch} is not unpacked into ${dev}: " ${unpack_hint})
  endif()
  set(CMAKE_C_COMPILER_TARGET ${libc_fatal_musl_triplet})
  set(CMAKE_CXX_COMPILER_TARGET ${libc_fatal_musl_triplet})
  # (libc.so's folder first: the linker takes the first folder's libc.a
  # or libc.so, and a -static link looks at archives alone.  Each flag
  # once, added to the target's, though CMake reads this file more than
  # once.)
  set(compile -nostdlibinc -isystem ${dev}/usr/include/${libc_fatal_musl_triplet})
  # The cross GCC's start files and libgcc are those of the target's own
  # triplet (cross.cmake's gcc_major, the release's GCC): by the musl
  # triplet alone, clang may take another's (armhf's arm-linux-gnueabi,
  # soft float).
  set(gcc_runtime /usr/lib/gcc-cross/${libc_fatal_triplet}/${gcc_major})
  set(link -B${lib} -B${gcc_runtime} -L${libc_fatal_sysroot}/lib/${libc_fatal_musl_triplet} -L${lib}
    -L${gcc_runtime} -static-libgcc --ld-path=/usr/bin/${libc_fatal_triplet}-ld)
  foreach(kind IN ITEMS C_FLAGS CXX_FLAGS EXE_LINKER_FLAGS SHARED_LINKER_FLAGS MODULE_LINKER_FLAGS)
    set(flags ${compile})
    if(kind MATCHES "LINKER")
      set(flags ${link})
    endif()
    string(JOIN " " flags ${flags})
    string(FIND "${CMAKE_${kind}_INIT}" "${flags}" at)
    if(at EQUAL -1)
      string(APPEND CMAKE_${kind}_INIT " ${flags}")
    endif()
  endforeach()
  return()
endif()

# The host's GCC: the specs file, the installed one; or that of the package
# unpacked, written here once into that tree with its paths rewritten into
# it, so that programs built against an install link with it there.  Its
# link line drops the driver's own emulation option, which the rewrite
# puts back as libc_fatal_musl_emulation.  Not when a script reads the
# facts (cmake -P).
set(specs /usr/lib/${libc_fatal_musl_triplet}/musl-gcc.specs)
if(libc_fatal_unpack)
  libc_fatal_unpacked(unpacked ${libc_fatal_unpack})
  set(specs ${unpacked}/musl-gcc.specs)
  set(lib ${unpacked}/usr/lib/${libc_fatal_musl_triplet})
  if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT EXISTS ${specs})
    if(NOT EXISTS ${lib}/musl-gcc.specs)
      message(FATAL_ERROR "${libc_fatal_unpack} is not unpacked into ${unpacked}: " ${unpack_hint})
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
