# The Windows zip (cpack in the build tree of the windows preset):
# agreon.exe, the man page as HTML, the examples and the licence, in one
# folder agreon-VERSION-win64.
find_program(AGREON_GROFF groff REQUIRED)
add_custom_command(OUTPUT agreon.html
  COMMAND ${CMAKE_COMMAND} -DGROFF=${AGREON_GROFF} -DINPUT=${PROJECT_SOURCE_DIR}/docs/agreon.1
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/agreon.html -P ${PROJECT_SOURCE_DIR}/cmake/man_page_html.cmake
  DEPENDS docs/agreon.1 cmake/man_page_html.cmake
  VERBATIM)
add_custom_target(agreon_man_html ALL DEPENDS agreon.html)

install(TARGETS agreon RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/agreon.html LICENSE DESTINATION .)
file(GLOB agreon_examples ${PROJECT_SOURCE_DIR}/examples/*.in)
install(FILES ${agreon_examples} examples/README.md DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
