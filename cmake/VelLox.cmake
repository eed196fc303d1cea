# vellox_library(NAME [FOLDER DIR] [QT] DEPS ...): a static library of every .cpp under src/DIR (default
# NAME, sub-folders included). Headers are included as "DIR/File.h"; which folders a library may include
# is set by vellox_layers() once every library is declared. QT: a library that uses Qt
# (vellox_qt_target); its headers are listed too, so that moc finds a QObject interface without a .cpp of
# its own, and its .qrc files become resources.
function(vellox_library name)
    cmake_parse_arguments(ARG "QT" "FOLDER" "DEPS" ${ARGN})
    if(NOT ARG_FOLDER)
        set(ARG_FOLDER ${name})
    endif()
    set(dir ${CMAKE_SOURCE_DIR}/src/${ARG_FOLDER})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(ARG_QT)
        file(GLOB_RECURSE extra CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.qrc)
        list(APPEND sources ${extra})
    endif()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
        vellox_qt_target(${name})
        if(VELLOX_UNITY)
            # The interface units share most of their headers (Qt, the core's Asio and Beast templates):
            # compiled a few at a time they take about half the processor time. Whole builds only (CI): an
            # edit recompiles its whole batch.
            set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        endif()
    endif()
endfunction()

# Every target declared in DIR and the folders below it.
function(vellox_directory_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        vellox_directory_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The test executables holding tests labelled "tsan": what the ThreadSanitizer run builds.
add_custom_target(vellox_tsan_tests)

# The sources of a ThreadSanitizer build: those defining a test whose name (Suite.Name) matches REGEX,
# and those defining none (helpers). The other tests would only be compiled, never run.
function(_vellox_tsan_sources regex out)
    set(kept "")
    foreach(source IN LISTS ARGN)
        file(READ ${source} text)
        string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z0-9_]+"
            tests "${text}")
        set(keep TRUE)
        if(tests)
            set(keep FALSE)
            foreach(test IN LISTS tests)
                string(REGEX REPLACE "^[A-Z_]+\\([ \t\r\n]*([A-Za-z0-9_]+)[ \t\r\n]*,[ \t\r\n]*" "\\1."
                    full "${test}")
                if(full MATCHES "${regex}")
                    set(keep TRUE)
                    break()
                endif()
            endforeach()
        endif()
        if(keep)
            list(APPEND kept ${source})
        endif()
    endforeach()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

# vellox_test(NAME LIBS ... [TSAN_TESTS REGEX] [QT]): one GoogleTest executable of every .cpp in
# tests/NAME, labelled NAME; tests whose full name matches REGEX also carry the label "tsan" (scripts/test
# --tsan). With VELLOX_TEST_SHARDS=N each executable runs as N GoogleTest shards instead of one test per
# process. In a ThreadSanitizer build (VELLOX_TSAN) the executable holds only the sources of the labelled
# tests. QT: a Qt test executable (the Qt test main of tests/qtsupport, moc, screenshots under
# <build>/screenshots/NAME) whose *RealWindow* tests also run in a test NAME_realwindow on a private Xvfb.
# The checkout's paths reach the tests through support/TestPaths.h, not the compile line.
function(vellox_test name)
    cmake_parse_arguments(ARG "QT" "TSAN_TESTS" "LIBS" ${ARGN})
    set(dir ${CMAKE_SOURCE_DIR}/tests/${name})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return() # a folder whose first tests have not landed yet
    endif()
    if(ARG_TSAN_TESTS AND VELLOX_TSAN)
        # The regex arrives escaped once more, for the labels file below.
        string(REPLACE "\\\\" "\\" tsan_regex "${ARG_TSAN_TESTS}")
        _vellox_tsan_sources("${tsan_regex}" sources ${sources})
    endif()
    if(ARG_QT)
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)
        list(APPEND sources ${headers})
    endif()
    add_executable(${name}_tests ${sources})
    vellox_test_code(${name}_tests)
    if(ARG_TSAN_TESTS)
        add_dependencies(vellox_tsan_tests ${name}_tests)
    endif()
    if(ARG_QT)
        # The Qt test main comes first: its main() keeps the core tests' main out of the link.
        target_link_libraries(${name}_tests PRIVATE vellox_qt_test_support)
        vellox_qt_target(${name}_tests)
        target_precompile_headers(${name}_tests PRIVATE ${VELLOX_CLIENT_PCH})
        add_test(NAME ${name}_realwindow
            COMMAND ${CMAKE_SOURCE_DIR}/tests/qtsupport/run-on-xvfb $<TARGET_FILE:${name}_tests>
                --gtest_filter=*RealWindow*)
        set_tests_properties(${name}_realwindow PROPERTIES LABELS "${name};realwindow" TIMEOUT 300)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} vellox_test_support GTest::gtest GTest::gmock)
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

# vellox_test_code(TARGET): a target of test code. In the quick builds (Debug: the sanitizer runs) it is
# compiled without optimisation: it runs briefly, and optimising its units, each full of GoogleTest, Qt and
# Boost templates, takes a third of their processor time; the code under test keeps its own flags.
# GoogleTest and GoogleMock are precompiled with the target's other precompiled headers.
function(vellox_test_code target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# Qt: only the interface layers (platform, guilib, app) and their tests use it; the core never does.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Test Pdf PdfWidgets)
# Qt's test library puts the test target's source and build folders on every compile line of what links
# it, for QFINDTESTDATA, which no test uses: those absolute paths would keep a compiler cache from serving
# any test unit, and their precompiled headers, to another clone.
get_target_property(qt_test_target Qt6::Test ALIASED_TARGET)
if(NOT qt_test_target)
    set(qt_test_target Qt6::Test)
endif()
get_target_property(qt_test_definitions ${qt_test_target} INTERFACE_COMPILE_DEFINITIONS)
list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
set_property(TARGET ${qt_test_target} PROPERTY INTERFACE_COMPILE_DEFINITIONS ${qt_test_definitions})
find_package(Qt6Keychain REQUIRED)

# Headers nearly every Qt unit includes, precompiled once per target: a unit with a few QtWidgets headers
# compiles in half the time.
set(VELLOX_QT_PCH
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QPointer>
    <QtCore/QList> <QtCore/QMap> <QtGui/QIcon> <QtWidgets/QWidget> <QtWidgets/QDialog>)
# What the client's interface units (guilib, app and their tests) nearly all include besides: the model's
# change signals (Boost.Signals2, some 600 headers with Boost.MPL).
set(VELLOX_CLIENT_PCH <boost/signals2.hpp>)

# vellox_qt_target(TARGET): moc and rcc for this target only, no Qt keywords (signals, slots, emit clash
# with other libraries' names), and the precompiled Qt headers.
function(vellox_qt_target target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    target_precompile_headers(${target} PRIVATE ${VELLOX_QT_PCH})
endfunction()
