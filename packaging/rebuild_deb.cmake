# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB generator ends the control file with an empty line, which
# Debian's own tools never write, and lets the builder's umask into the
# folders' modes. The package is taken apart, mended and built again by
# dpkg-deb, which writes it as Debian does. dpkg-deb only lowers the files'
# times to SOURCE_DATE_EPOCH (set by cpack_project.cmake), and the files
# unpacked and rewritten here carry the time of this build: every file and
# folder is given SOURCE_DATE_EPOCH first, so that the package's bytes do not
# depend on when it was built, even where SOURCE_DATE_EPOCH lies ahead.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/dpkg-deb-tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # The builder's umask shows in the modes of the folders CPack made: give
  # every folder 755 and every file 644 or 755, as Debian wants them.
  execute_process(COMMAND chmod -R u+rwX,go+rX,go-w "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\n+$" "\n" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND find "${tree}" -exec touch --no-dereference
                          "--date=@$ENV{SOURCE_DATE_EPOCH}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
