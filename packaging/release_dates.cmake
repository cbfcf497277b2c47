# Dates of release files: the Debian changelog wants RFC 2822 dates, and
# builds without git take their time stamp from the newest release date in
# CHANGELOG.md. CMake formats times but parses no dates, so the day count is
# computed here (the Gregorian calendar, from 1970 on).

# Days from 1970-01-01 to DATE (YYYY-MM-DD).
function(tokensurvey_days_since_epoch out date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a YYYY-MM-DD date: '${date}'")
  endif()
  set(year "${CMAKE_MATCH_1}")
  set(month "${CMAKE_MATCH_2}")
  set(day "${CMAKE_MATCH_3}")
  # Count years from March on, so that a leap day ends its year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# EPOCH (seconds since 1970) in UTC, formatted as string(TIMESTAMP) does.
function(tokensurvey_format_time out epoch format)
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH instead of now when it is set.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP time "${format}" UTC)
  if(DEFINED saved)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

# EPOCH as RFC 2822 wants it: "Mon, 21 Dec 2026 05:24:20 +0000".
function(tokensurvey_rfc2822_date out epoch)
  tokensurvey_format_time(date ${epoch} "%a, %d %b %Y %H:%M:%S +0000")
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# The date of the newest "## VERSION - YYYY-MM-DD" section of CHANGELOG.md,
# and its version.
function(tokensurvey_newest_release changelog out_version out_date)
  file(READ "${changelog}" text)
  if(NOT text MATCHES "\n## ([^ \n]+) - ([0-9-]+)\n")
    message(FATAL_ERROR "${changelog} has no '## VERSION - YYYY-MM-DD' section")
  endif()
  set(${out_version} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${out_date} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
