# cmake -DGROFF=... -DINPUT=agreon.1 -DOUTPUT=agreon.html -P man_page_html.cmake
# The man page as HTML, for the Windows zip (groff's html device, which
# Debian ships in groff, not in groff-base). The creation date is left out so
# that the same page gives the same file.
execute_process(COMMAND ${GROFF} -man -Thtml ${INPUT}
  OUTPUT_VARIABLE html RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff -Thtml failed on ${INPUT}: ${status} ${errors}")
endif()
string(REGEX REPLACE "<!-- CreationDate:[^\n]*\n" "" html "${html}")
file(WRITE ${OUTPUT} "${html}")
