# Runs a generator afresh into WORK_DIR and fails when any of FILES differs from the committed
# copy in SOURCE_DIR.
#   -DGENERATOR=... -DARGUMENTS="a;b" -DFILES="x;y" -DSOURCE_DIR=... -DWORK_DIR=...
execute_process(COMMAND "${GENERATOR}" ${ARGUMENTS} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed: ${made}")
endif()
foreach(name IN LISTS FILES)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${name}"
                            "${SOURCE_DIR}/${name}" RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${SOURCE_DIR}/${name} is not what ${GENERATOR} makes")
    endif()
endforeach()
