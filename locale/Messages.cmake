# Extracts the message ids of the program into OUTPUT (a .pot).
#   cmake -DXGETTEXT=... -DSOURCE_DIR=<repo> -DOUTPUT=<file> -P Messages.cmake
# The Italian texts are the message ids. Marked are: `_` (translated where
# shown), `N_` (kept in a table, translated later), `Tr` and `Translated`
# (a translation as a QString), and the forms' text registries: Text,
# ApplyText and Tab take the id third, Hint and AddLabel second. A text kept
# in a variable is found only where it is written, so mark it with N_.
if(NOT XGETTEXT OR NOT SOURCE_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "Messages.cmake needs XGETTEXT, SOURCE_DIR and OUTPUT")
endif()
# The program and its command-line companion share the catalogue.
file(GLOB_RECURSE _sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
     ${SOURCE_DIR}/cli/*.cpp ${SOURCE_DIR}/cli/*.h)
list(SORT _sources)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --force-po --sort-by-file
          --package-name=qr5-service --msgid-bugs-address=service@nevo.example
          --keyword=_ --keyword=N_ --keyword=Tr --keyword=Translated
          --keyword=Text:3 --keyword=ApplyText:3 --keyword=Tab:3 --keyword=Hint:2 --keyword=AddLabel:2
          --output=${OUTPUT} ${_sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE _result
  ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "xgettext failed: ${_errors}")
endif()
