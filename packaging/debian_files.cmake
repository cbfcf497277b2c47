# Writes the Debian package's two documentation files from the project's own,
# so that they never disagree with them:
#   OUTPUT_DIR/copyright  the machine-readable (DEP-5) form of LICENSE
#   OUTPUT_DIR/changelog  CHANGELOG.md in Debian's changelog format
# Run at build time:
#   cmake -DLICENSE_FILE=... -DCHANGELOG_FILE=... -DOUTPUT_DIR=...
#         -DPACKAGE_NAME=... -DPACKAGE_VERSION=... -DPACKAGE_CONTACT=...
#         -DSOURCE_DATE_EPOCH=... -P debian_files.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/release_dates.cmake)

foreach(name LICENSE_FILE CHANGELOG_FILE OUTPUT_DIR PACKAGE_NAME PACKAGE_VERSION PACKAGE_CONTACT
             SOURCE_DATE_EPOCH)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "debian_files.cmake needs -D${name}=...")
  endif()
endforeach()

# Lines are taken one by one from the text rather than as a CMake list,
# since a list would split them at every semicolon.
function(take_line text_var line_var)
  string(FIND "${${text_var}}" "\n" end)
  if(end EQUAL -1)
    set(line "${${text_var}}")
    set(rest "")
  else()
    string(SUBSTRING "${${text_var}}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${${text_var}}" ${next} -1 rest)
  endif()
  set(${line_var} "${line}" PARENT_SCOPE)
  set(${text_var} "${rest}" PARENT_SCOPE)
endfunction()

# copyright: "Copyright (c) YEAR HOLDER" gives the Copyright field; every
# line after it is the license text, a blank line written " .". Debian
# names this license Expat.
function(write_copyright)
  file(READ "${LICENSE_FILE}" text)
  set(copyright "")
  set(license "")
  while(NOT text STREQUAL "")
    take_line(text line)
    if(copyright STREQUAL "")
      if(line MATCHES "^Copyright \\([cC]\\) (.+)$")
        set(copyright "${CMAKE_MATCH_1}")
      endif()
    elseif(line STREQUAL "")
      string(APPEND license "\n .")
    else()
      string(APPEND license "\n ${line}")
    endif()
  endwhile()
  if(copyright STREQUAL "")
    message(FATAL_ERROR "${LICENSE_FILE} has no 'Copyright (c) YEAR HOLDER' line")
  endif()
  # The license text starts after the blank line that follows the notice.
  string(REGEX REPLACE "^\n \\." "" license "${license}")
  file(WRITE "${OUTPUT_DIR}/copyright"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PACKAGE_NAME}\n"
       "Upstream-Contact: ${PACKAGE_CONTACT}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${copyright}\n"
       "License: Expat${license}\n")
endfunction()

# changelog: each "## VERSION - YYYY-MM-DD" section becomes one entry,
# "- " items become "  * " items and their indented lines follow them. An
# entry is signed at midnight of its date, the newest one at the build's
# time, as a Debian upload would be: two releases of one day stay in order.
# Code quotes lose their backticks; everything above the first section is
# the file's own introduction and stays out.
function(write_changelog)
  file(READ "${CHANGELOG_FILE}" text)
  set(changelog "")
  set(entry_end "")
  set(newest_version "")
  while(NOT text STREQUAL "")
    take_line(text line)
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^## ")
      if(NOT line MATCHES "^## ([0-9][0-9.]*) - ([0-9-]+)$")
        message(FATAL_ERROR "${CHANGELOG_FILE}: not a '## VERSION - YYYY-MM-DD' line: ${line}")
      endif()
      set(version "${CMAKE_MATCH_1}")
      set(release_date "${CMAKE_MATCH_2}")
      if(newest_version STREQUAL "")
        set(newest_version "${version}")
        tokensurvey_rfc2822_date(date ${SOURCE_DATE_EPOCH})
      else()
        tokensurvey_days_since_epoch(days "${release_date}")
        math(EXPR midnight "${days} * 86400")
        tokensurvey_rfc2822_date(date ${midnight})
      endif()
      string(APPEND changelog "${entry_end}"
             "${PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n")
      set(entry_end "\n -- ${PACKAGE_CONTACT}  ${date}\n\n")
    elseif(entry_end STREQUAL "" OR line STREQUAL "")
      # Before the first section, or between items.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "${CHANGELOG_FILE}: neither an item nor its continuation: ${line}")
    endif()
  endwhile()
  if(NOT newest_version STREQUAL PACKAGE_VERSION)
    message(FATAL_ERROR "${CHANGELOG_FILE}'s newest section is '${newest_version}', "
                        "the project's version is ${PACKAGE_VERSION}")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" entry_end "${entry_end}")
  file(WRITE "${OUTPUT_DIR}/changelog" "${changelog}${entry_end}")
endfunction()

write_copyright()
write_changelog()
