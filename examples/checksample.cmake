# Makes the sample afresh and fails when it differs from the bundled one.
execute_process(COMMAND "${GENERATOR}" "${WORK_DIR}/sample.raw" "${WORK_DIR}/sample.ACT"
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "the sample generator failed: ${made}")
endif()
foreach(name sample.raw sample.ACT)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${name}"
                            "${SAMPLE_DIR}/${name}" RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "examples/${name} is not what qtesk-makesample makes")
    endif()
endforeach()
