# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder. It holds what `cmake --install`
# installs, under /usr; its dependencies are read off the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bioslogo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The bioslogo Authors")
set(CPACK_PACKAGE_CONTACT "The bioslogo Authors <bioslogo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the boot logo of PC BIOS image files")
set(CPACK_PACKAGE_DESCRIPTION
    "bioslogo puts an 8-bit Windows bitmap into a PC system-BIOS image file as its\n"
    "full-screen boot logo (an LZH-compressed member of the image's module chain),\n"
    "takes the logo out again, saves it as a bitmap and shows the logos of many\n"
    "images in the terminal. It reads the DOS-style command line of the program it\n"
    "follows. The companion biostool does the same with ordinary options, converts\n"
    "pictures of any kind, and lists, packs and unpacks the members of an image.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The bioslogo Authors <bioslogo@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian keeps manual pages compressed; the staged tree gets them gzipped before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-gzip-man.cmake)

include(CPack)
