# vellox_library(NAME DEPS ...): a static library of every .cpp under src/NAME (sub-folders included).
# Headers are included as "NAME/File.h" from src/.
function(vellox_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vellox_test(NAME LIBS ... [TSAN_TESTS REGEX]): one GoogleTest executable of every .cpp in tests/NAME,
# labelled NAME; tests whose full name matches REGEX also carry the label "tsan" (scripts/test --tsan).
# With VELLOX_TEST_SHARDS=N each executable runs as N GoogleTest shards instead of one test per process.
function(vellox_test name)
    cmake_parse_arguments(ARG "" "TSAN_TESTS" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
    if(NOT sources)
        return() # a folder whose first tests have not landed yet
    endif()
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} vellox_test_support GTest::gtest GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE
        VELLOX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VELLOX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        VELLOX_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/../shared/fixtures"
        VELLOX_EMULATOR="${CMAKE_SOURCE_DIR}/tests/emulator/vellox_emulator.py")
    if(VELLOX_TEST_SHARDS GREATER 0)
        # A few processes per executable instead of one per test: each test process pays for its start
        # and for the emulator it starts, which on a small machine costs more than the tests themselves.
        math(EXPR last "${VELLOX_TEST_SHARDS} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${name}_shard${shard} COMMAND ${name}_tests)
            set_tests_properties(${name}_shard${shard} PROPERTIES
                LABELS ${name} TIMEOUT 1800
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${VELLOX_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endforeach()
        return()
    endif()
    gtest_discover_tests(${name}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name} TIMEOUT 300)
    if(ARG_TSAN_TESTS)
        # Runs after discovery, when the test names are known.
        set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tsan_labels.cmake)
        file(WRITE ${labels_file}
            "foreach(test IN LISTS ${name}_tests_TESTS)\n"
            "    if(test MATCHES \"${ARG_TSAN_TESTS}\")\n"
            "        set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${name};tsan\")\n"
            "    endif()\n"
            "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    endif()
endfunction()
