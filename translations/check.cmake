# Fails when a text of the shell has no translation, or a .ts file is not what lupdate makes of
# the sources: each file is brought up to date in WORK_DIR and compared with the committed one.
#   -DLUPDATE=... -DSOURCES="a;b" -DINCLUDE=... -DOPTIONS="..." -DTS_FILES="x;y" -DWORK_DIR=...
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(ts IN LISTS TS_FILES)
    get_filename_component(name "${ts}" NAME)
    configure_file("${ts}" "${WORK_DIR}/${name}" COPYONLY)
    execute_process(COMMAND "${LUPDATE}" ${OPTIONS} "-I${INCLUDE}" ${SOURCES} -ts "${WORK_DIR}/${name}"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
        message(FATAL_ERROR "lupdate failed on ${name}: ${out}")
    endif()
    file(READ "${WORK_DIR}/${name}" updated)
    string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"unfinished\">"
                 untranslated "${updated}")
    if(untranslated)
        string(REGEX REPLACE "[ \n]*<translation type=\"unfinished\">" "" untranslated
                             "${untranslated}")
        message(FATAL_ERROR "${name} has no translation for: ${untranslated}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${name}" "${ts}"
                    RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "${ts} is not up to date with the sources: run "
                            "cmake --build BUILD --target update_translations")
    endif()
endforeach()
