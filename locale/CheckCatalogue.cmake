# Fails when a message id of the code is missing from PO, or is untranslated
# or fuzzy there; lists those ids.
#   cmake -DXGETTEXT=... -DMSGMERGE=... -DMSGATTRIB=... -DMSGFMT=... -DSOURCE_DIR=<repo> -DPO=<file> -DWORK=<dir>
#         -P CheckCatalogue.cmake
# The message ids are extracted afresh, so a stale build cannot hide one.
set(OUTPUT ${WORK}/check.pot)
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/Messages.cmake)

execute_process(COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching --output-file=${WORK}/merged.po ${PO} ${OUTPUT}
                RESULT_VARIABLE _merge ERROR_VARIABLE _merge_errors)
if(NOT _merge EQUAL 0)
  message(FATAL_ERROR "msgmerge failed: ${_merge_errors}")
endif()
execute_process(COMMAND ${MSGFMT} --check --statistics -o /dev/null ${WORK}/merged.po
                RESULT_VARIABLE _fmt ERROR_VARIABLE _statistics)
message(STATUS "${PO} against the code: ${_statistics}")
if(NOT _fmt EQUAL 0 OR _statistics MATCHES "fuzzy|untranslated")
  execute_process(COMMAND ${MSGATTRIB} --no-obsolete --no-wrap --untranslated ${WORK}/merged.po
                  OUTPUT_VARIABLE _untranslated)
  execute_process(COMMAND ${MSGATTRIB} --no-obsolete --no-wrap --only-fuzzy ${WORK}/merged.po
                  OUTPUT_VARIABLE _fuzzy)
  message(FATAL_ERROR "${PO} does not translate every message id of the program.\n"
                      "Missing or untranslated:\n${_untranslated}\nFuzzy:\n${_fuzzy}\n"
                      "Refresh it with `cmake --build <build> --target qr5_refresh_en`, "
                      "then translate the new (empty) entries and drop the fuzzy marks.")
endif()
