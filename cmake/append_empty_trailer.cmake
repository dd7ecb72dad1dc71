# Appends the sixteen zero bytes of the empty trailer to the freshly linked
# installer, so that the bare installer is laid out as an installer file with
# nothing attached yet. Runs once after every link.
#
# With -DIF_MISSING=ON (at installation) the bytes are appended only when the
# file does not end with them already: stripping the installed program drops
# them with everything after its last section.
if(IF_MISSING)
  file(SIZE "${FILE}" size)
  if(size GREATER_EQUAL 16)
    math(EXPR tail "${size} - 16")
    file(READ "${FILE}" last OFFSET ${tail} LIMIT 16 HEX)
    if(last STREQUAL "00000000000000000000000000000000")
      return()
    endif()
  endif()
  message(STATUS "Empty trailer appended again (stripped): ${FILE}")
endif()
execute_process(COMMAND head -c 16 /dev/zero OUTPUT_FILE "${FILE}.trailer" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot write the empty trailer")
endif()
execute_process(COMMAND sh -c "cat \"$1\" >> \"$2\"" sh "${FILE}.trailer" "${FILE}" RESULT_VARIABLE appended)
file(REMOVE "${FILE}.trailer")
if(NOT appended EQUAL 0)
  message(FATAL_ERROR "cannot append the empty trailer to ${FILE}")
endif()
