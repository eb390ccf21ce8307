# Shared build helpers.

set(QF_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# qf_npm_packages(<dir> <what> <stamp-var>)
# `npm ci` in <dir> whenever its package files change. Sets <stamp-var> to the file that marks the
# install: npm rewrites node_modules/.package-lock.json on every install, so a missing or older file
# means node_modules is missing or stale against package-lock.json. Needs QF_NPM.
function(qf_npm_packages dir what out)
  set(stamp ${dir}/node_modules/.package-lock.json)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${QF_NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${dir}
    DEPENDS ${dir}/package.json ${dir}/package-lock.json
    COMMENT "Installing ${what}'s npm packages"
    VERBATIM)
  set(${out} ${stamp} PARENT_SCOPE)
endfunction()

# qf_library(<name> DEPS <targets...> [EXCLUDE <files...>])
# One static library per subsystem: every .cpp in src/<name>/ (and its subfolders).
function(qf_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  set(target qf_${name})
  add_library(${target} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${QF_WARNINGS})
  target_compile_definitions(${target} PUBLIC QF_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# Tests and benchmarks find the checkout and the build through qfSourceDir()/qfBinDir()
# (tests/common/TestPaths.h), defined in this one small library: no other object embeds an absolute path,
# so a fresh clone of the same code at another place hits the compiler cache.
function(qf_test_paths_library)
  if(TARGET qf_testpaths)
    return()
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/TestPaths.cpp.in ${CMAKE_BINARY_DIR}/generated/TestPaths.cpp @ONLY)
  add_library(qf_testpaths STATIC ${CMAKE_BINARY_DIR}/generated/TestPaths.cpp)
  set_target_properties(qf_testpaths PROPERTIES AUTOMOC OFF)
  target_include_directories(qf_testpaths PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(qf_testpaths PUBLIC Qt6::Core)
endfunction()

# Qt's test target defines the test's source and build folders as absolute paths on every compile line.
# Nothing here reads them (QFINDTESTDATA is unused), so they are undefined again after Qt's -D and left
# out of ccache's hash (scripts/test sets CCACHE_IGNOREOPTIONS to match).
set(QF_PATH_FREE_TEST_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# qf_tests(<subsystem> DEPS <targets...>)
# Every tst_*.cpp in the folder is one QtTest class and one ctest case; all of a subsystem's classes are
# linked into one executable, tests_<subsystem>, whose first argument names the class to run
# (`tests_scope tst_dock -functions`). Each file keeps its own main (renamed per file), so a class runs
# alone in its process exactly as before.
function(qf_tests sub)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  qf_test_paths_library()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(exe tests_${sub})
  set(QF_TEST_DECLS "")
  set(QF_TEST_ROWS "")
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS "main=qf_test_main_${base}")
    string(APPEND QF_TEST_DECLS "int qf_test_main_${base}(int, char **);\n")
    string(APPEND QF_TEST_ROWS "    {\"${base}\", &qf_test_main_${base}},\n")
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/TestDriver.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/${exe}_main.cpp @ONLY)
  add_executable(${exe} ${tests} ${ARG_EXTRA_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/${exe}_main.cpp)
  target_compile_options(${exe} PRIVATE ${QF_WARNINGS} ${QF_PATH_FREE_TEST_OPTIONS})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE qf_${sub} ${ARG_DEPS} qf_testpaths Qt6::Test)
  if(TARGET qf_runtime_resources)
    add_dependencies(${exe} qf_runtime_resources)
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(name ${sub}_${base})
    add_test(NAME ${name} COMMAND ${exe} ${base})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QF_TEST=1"
      TIMEOUT 300 LABELS ${sub})
    # Tests that run the simulation (core script, local or hosted engine) wait on a world that moves in
    # real time; on a loaded machine they starve each other. Counting them as several processors keeps
    # few of them side by side under `ctest -j`.
    file(READ ${src} text)
    string(REGEX MATCH "SessionRoadKit\\.h|JSCoreHost\\.h|HostedEngine" runsTheWorld "${text}")
    if(runsTheWorld)
      set_tests_properties(${name} PROPERTIES PROCESSORS 3)
    endif()
  endforeach()
endfunction()
