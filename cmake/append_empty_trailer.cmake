# Appends the sixteen zero bytes of the empty trailer to the freshly linked
# installer, so that the bare installer is laid out as an installer file with
# nothing attached yet. Runs once after every link.
execute_process(COMMAND head -c 16 /dev/zero OUTPUT_FILE "${FILE}.trailer" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot write the empty trailer")
endif()
execute_process(COMMAND sh -c "cat \"$1\" >> \"$2\"" sh "${FILE}.trailer" "${FILE}" RESULT_VARIABLE appended)
file(REMOVE "${FILE}.trailer")
if(NOT appended EQUAL 0)
  message(FATAL_ERROR "cannot append the empty trailer to ${FILE}")
endif()
