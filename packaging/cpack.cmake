# Included by the top-level CMakeLists.txt, after install.cmake: the
# packages cpack makes.
# `cpack --preset package` makes the Debian package (the tool, its page, its
# copyright file and changelog, the libraries it needs found by
# dpkg-shlibdeps) and `cpack --preset windows` the Windows zip.
set(CPACK_PACKAGE_NAME tokensurvey)
set(CPACK_PACKAGE_VENDOR "tokensurvey developers")
set(CPACK_PACKAGE_CONTACT "${TOKENSURVEY_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "survey a C source tree for keyword tokens")
# One line each, as short as the control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "tokensurvey reads the C source tree in ../Source and writes one report:"
       "every keyword token defined in the header files' token tables, with its"
       "kind and board variant, in file order and sorted by name, and the keywords"
       "the C files check for with checkstring.")
set(CPACK_STRIP_FILES ON)
# cpack builds what is out of date before it installs
# (packaging/build_before_packing.cmake).
set(CPACK_TOKENSURVEY_CMAKE_COMMAND ${CMAKE_COMMAND})
set(CPACK_TOKENSURVEY_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/build_before_packing.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read by packaging/cpack_project.cmake: the archives' times, and the
# dpkg-deb pass that gives the package Debian's own control file layout.
set(CPACK_TOKENSURVEY_SOURCE_DATE_EPOCH ${TOKENSURVEY_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/rebuild_deb.cmake)
include(CPack)
