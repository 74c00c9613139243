# libc_fatal_link.cmake - how a program links libc_fatal's shared library: kept, whatever --as-needed says.
# SPDX-License-Identifier: MIT
# Read by the project's build and by the installed CMake package alike.
#
# libc.so.6 defines a symbol of the routine's name too.  Under GCC's LTO
# the GNU linker's plugin sees the program's references only after it has
# decided, by --as-needed (Debian's and Ubuntu's default), which shared
# libraries are needed; it then drops libc_fatal.so.1 and binds the call to
# the C library's symbol.  So libc_fatal::libc_fatal links the library with
# --no-as-needed, for that one library alone (the pkg-config file says
# the same).  Cached, so that every directory of the consuming project
# sees it, wherever it called find_package.
set(CMAKE_LINK_LIBRARY_USING_LIBC_FATAL_NEEDED
  "LINKER:--push-state,--no-as-needed"
  "<LINK_ITEM>"
  "LINKER:--pop-state"
  CACHE INTERNAL "How libc_fatal::libc_fatal links libc_fatal.so.1"
)
set(CMAKE_LINK_LIBRARY_USING_LIBC_FATAL_NEEDED_SUPPORTED TRUE CACHE INTERNAL "")
