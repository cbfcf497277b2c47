# Run by cpack before it installs what it packs (CPACK_INSTALL_SCRIPTS):
# the build is brought up to date first, so that `cpack --preset NAME` after
# the configure step is all a package needs.
execute_process(COMMAND "${CPACK_TOKENSURVEY_CMAKE_COMMAND}"
                        --build "${CPACK_TOKENSURVEY_BINARY_DIR}"
                COMMAND_ERROR_IS_FATAL ANY)
