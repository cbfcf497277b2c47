# Runs the tool on the sample tree and compares its report, byte for byte,
# with the one the repository keeps; says which, and shows the difference.
#   cmake -DTOOL=... [-DEMULATOR=a|b|c] -DSAMPLE=.../sample -DREPORT=... -P sample_report.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${TOOL}"
                WORKING_DIRECTORY "${SAMPLE}/work"
                OUTPUT_FILE "${REPORT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tokensurvey on ${SAMPLE}/Source exited with ${status}")
endif()
set(expected "${SAMPLE}/expected-report.txt")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${REPORT}" "${expected}"
                RESULT_VARIABLE different)
if(NOT different)
  message(STATUS "the report (${REPORT}) is identical to ${expected}")
  return()
endif()
find_program(DIFF_EXECUTABLE diff)
if(DIFF_EXECUTABLE)
  execute_process(COMMAND ${DIFF_EXECUTABLE} -u --text "${expected}" "${REPORT}")
endif()
message(FATAL_ERROR "the report (${REPORT}) differs from ${expected}")
