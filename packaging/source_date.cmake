# Included by the top-level CMakeLists.txt: checks that CHANGELOG.md's newest
# section is the project's version, and sets TOKENSURVEY_SOURCE_DATE_EPOCH
# and TOKENSURVEY_BUILD_DATE (YYYY-MM-DD) for the files the build writes.
#
# The time every built file claims, so that two builds of one commit give
# the same bytes: SOURCE_DATE_EPOCH when it is set, else the time of the last
# commit, else (a source tree without git) noon of the newest release date
# in CHANGELOG.md.
include(${PROJECT_SOURCE_DIR}/packaging/release_dates.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
tokensurvey_newest_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md tokensurvey_changelog_version
                           tokensurvey_changelog_date)
if(NOT tokensurvey_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest section is ${tokensurvey_changelog_version}, "
                      "the project's version is ${PROJECT_VERSION}")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TOKENSURVEY_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only this project's own repository counts, not one it was unpacked in.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE tokensurvey_git_top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE tokensurvey_git_result ERROR_QUIET)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" tokensurvey_source_real)
    if(tokensurvey_git_result EQUAL 0 AND tokensurvey_git_top)
      file(REAL_PATH "${tokensurvey_git_top}" tokensurvey_git_top)
    endif()
    if(tokensurvey_git_result EQUAL 0 AND tokensurvey_git_top STREQUAL tokensurvey_source_real)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE TOKENSURVEY_SOURCE_DATE_EPOCH
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT TOKENSURVEY_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    tokensurvey_days_since_epoch(tokensurvey_days ${tokensurvey_changelog_date})
    math(EXPR TOKENSURVEY_SOURCE_DATE_EPOCH "${tokensurvey_days} * 86400 + 43200")
  endif()
endif()
tokensurvey_format_time(TOKENSURVEY_BUILD_DATE ${TOKENSURVEY_SOURCE_DATE_EPOCH} "%Y-%m-%d")
message(STATUS "tokensurvey ${PROJECT_VERSION}: files dated ${TOKENSURVEY_BUILD_DATE} "
               "(SOURCE_DATE_EPOCH ${TOKENSURVEY_SOURCE_DATE_EPOCH})")
