# Run by CTest after test discovery: the job-queue tests also carry the label "tsan".
foreach(test IN LISTS common_tests_TESTS)
    if(test MATCHES "^(ASyncJobQueue|FunctionTask)\\.")
        set_tests_properties("${test}" PROPERTIES LABELS "common;tsan")
    endif()
endforeach()
