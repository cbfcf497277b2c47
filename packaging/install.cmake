# Included by the top-level CMakeLists.txt: the manual page, and what
# `cmake --install` puts where, on Windows as one folder to unzip, elsewhere
# as the Debian package lays it out.

# The manual page carries the version and date of the build.
include(GNUInstallDirs)
set(tokensurvey_man_page ${PROJECT_BINARY_DIR}/tokensurvey.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/tokensurvey.1.in ${tokensurvey_man_page} @ONLY)

if(WIN32)
  # A folder to unzip anywhere: the program and its documents side by side,
  # the manual as plain text, since Windows has no man.
  install(TARGETS tokensurvey RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  find_program(GROFF_EXECUTABLE groff)
  if(GROFF_EXECUTABLE)
    # -rcR=1: one continuous page; -P-cbou: no overstriking, bold or
    # underlining, only plain characters.
    set(tokensurvey_manual_text ${PROJECT_BINARY_DIR}/tokensurvey.txt)
    add_custom_command(
      OUTPUT ${tokensurvey_manual_text}
      COMMAND ${GROFF_EXECUTABLE} -man -Tascii -rcR=1 -P-cbou ${tokensurvey_man_page}
              > ${tokensurvey_manual_text}
      DEPENDS ${tokensurvey_man_page}
      COMMENT "Rendering the manual page as plain text")
    add_custom_target(manual_text ALL DEPENDS ${tokensurvey_manual_text})
    install(FILES ${tokensurvey_manual_text} DESTINATION .)
  else()
    message(WARNING "groff not found: the manual is left out of the Windows package")
  endif()
else()
  # The tool in bin/, its page in share/man/man1/ and, in share/doc/tokensurvey/,
  # the license and the changelog as Debian wants them.
  install(TARGETS tokensurvey RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # An installed binary that is stripped loses its compiler notes too, as
  # Debian's dh_strip does it.
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(
          COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tokensurvey>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()

  # Pages and changelogs are shipped gzipped where gzip is found, as Debian
  # wants them: -n leaves out the name and time, so the same text gives the
  # same bytes.
  find_program(GZIP_EXECUTABLE gzip)
  set(tokensurvey_debian_files ${PROJECT_BINARY_DIR}/debian)
  set(tokensurvey_debian_inputs ${PROJECT_SOURCE_DIR}/LICENSE
      ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake
      ${PROJECT_SOURCE_DIR}/packaging/release_dates.cmake)
  set(tokensurvey_debian_command
      ${CMAKE_COMMAND} -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE
      -DCHANGELOG_FILE=${PROJECT_SOURCE_DIR}/CHANGELOG.md
      -DOUTPUT_DIR=${tokensurvey_debian_files} -DPACKAGE_NAME=${PROJECT_NAME}
      -DPACKAGE_VERSION=${PROJECT_VERSION} -DPACKAGE_CONTACT=${TOKENSURVEY_PACKAGE_CONTACT}
      -DSOURCE_DATE_EPOCH=${TOKENSURVEY_SOURCE_DATE_EPOCH}
      -P ${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake)
  if(GZIP_EXECUTABLE)
    set(tokensurvey_gz .gz)
    set(tokensurvey_compress_page
        COMMAND ${GZIP_EXECUTABLE} -9nf ${tokensurvey_debian_files}/tokensurvey.1)
    set(tokensurvey_compress_changelog
        COMMAND ${GZIP_EXECUTABLE} -9nf ${tokensurvey_debian_files}/changelog)
  endif()
  set(tokensurvey_installed_man_page ${tokensurvey_debian_files}/tokensurvey.1${tokensurvey_gz})
  set(tokensurvey_installed_changelog ${tokensurvey_debian_files}/changelog${tokensurvey_gz})
  add_custom_command(
    OUTPUT ${tokensurvey_installed_man_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${tokensurvey_man_page} ${tokensurvey_debian_files}/tokensurvey.1
    ${tokensurvey_compress_page}
    DEPENDS ${tokensurvey_man_page}
    COMMENT "Copying the manual page for installing"
    VERBATIM)
  add_custom_command(
    OUTPUT ${tokensurvey_debian_files}/copyright ${tokensurvey_installed_changelog}
    COMMAND ${tokensurvey_debian_command}
    ${tokensurvey_compress_changelog}
    DEPENDS ${tokensurvey_debian_inputs}
    COMMENT "Writing the copyright file and the Debian changelog"
    VERBATIM)
  add_custom_target(package_documents ALL
    DEPENDS ${tokensurvey_installed_man_page} ${tokensurvey_debian_files}/copyright
            ${tokensurvey_installed_changelog})
  install(FILES ${tokensurvey_installed_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${tokensurvey_debian_files}/copyright ${tokensurvey_installed_changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
