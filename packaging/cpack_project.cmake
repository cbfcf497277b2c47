# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
# The archives take their file times from SOURCE_DATE_EPOCH, and so does
# strip for the time it writes into a Windows executable's header: the one
# given to cpack, else the one the build was configured with, so that two
# builds of one commit give the same package bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TOKENSURVEY_SOURCE_DATE_EPOCH}")
endif()
