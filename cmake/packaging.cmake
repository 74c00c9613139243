# packaging.cmake - Debian packages through CPack: `cpack -G DEB` in a build tree.
# SPDX-License-Identifier: MIT
#   libc-fatal1     the shared library
#   libc-fatal-dev  header, archive, .so link, pkg-config and CMake files, man page
set(CPACK_PACKAGE_NAME libc-fatal)
set(CPACK_PACKAGE_VENDOR "The libc_fatal authors")
set(CPACK_PACKAGE_CONTACT "The libc_fatal authors <libc-fatal@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libc-fatal${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# pthread_setcancelstate is in libc.so.6 itself from glibc 2.34 on.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.34)")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libc-fatal-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libc-fatal${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}), libc6-dev")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "fatal-error reporter of a C runtime: shared library")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "fatal-error reporter of a C runtime: development files")

include(CPack)
