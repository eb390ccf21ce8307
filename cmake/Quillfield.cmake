# Shared build helpers.

set(QF_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Unity builds: each library and test executable compiles its sources in a few large batches, so the
# Qt headers every file includes are parsed once per batch rather than once per file. A cold build
# takes much less than half the time; an edit recompiles a whole batch, so it is off for everyday
# work and scripts/test turns it on.
option(QF_UNITY_BUILD "Compile each library and test executable in batches of sources" OFF)
set(QF_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch")
# Instrumented builds (scripts/sanitize) run several times slower; their tests get longer to finish.
set(QF_TEST_TIMEOUT_FACTOR 1 CACHE STRING "Multiplier for every test's time limit")
function(qf_test_timeout out seconds)
  math(EXPR t "${seconds} * ${QF_TEST_TIMEOUT_FACTOR}")
  set(${out} ${t} PARENT_SCOPE)
endfunction()

function(qf_unity target)
  if(QF_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QF_UNITY_BATCH_SIZE})
    # In a batch no .cpp is the main file, so g++ would warn about each class whose member type lives
    # in that file's anonymous namespace, as if the class were declared in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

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

# Automoc runs moc through cmake/moc.sh.in, which leaves out the include folders moc has no use for:
# it keeps the checkout's, the build's and Qt's own (Qt6::Platform's: its headers and mkspec).
get_target_property(QF_MOC Qt6::moc IMPORTED_LOCATION)
get_target_property(qt_dirs Qt6::Platform INTERFACE_INCLUDE_DIRECTORIES)
set(QF_MOC_KEPT_INCLUDES "-I${CMAKE_SOURCE_DIR}/*|-I${CMAKE_BINARY_DIR}/*")
foreach(dir ${qt_dirs})
  string(APPEND QF_MOC_KEPT_INCLUDES "|-I${dir}|-I${dir}/*")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/moc.sh.in ${CMAKE_BINARY_DIR}/generated/moc.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
function(qf_automoc target)
  set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/generated/moc.sh)
endfunction()

# qf_library(<name> DEPS <targets...> [EXCLUDE <files...>] [SEPARATE <files...>])
# One static library per subsystem: every .cpp in src/<name>/ (and its subfolders). SEPARATE files are
# compiled on their own in a unity build (their file-local names clash with another file's).
function(qf_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;SEPARATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  set(target qf_${name})
  # A file came or went: moc's stamp knows only the files it saw, so have it look again.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old_list "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old_list)
  endif()
  if(NOT old_list STREQUAL "${sources}")
    file(WRITE ${list_file} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
  add_library(${target} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${QF_WARNINGS})
  target_compile_definitions(${target} PUBLIC QF_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  qf_automoc(${target})
  foreach(file ${ARG_SEPARATE})
    set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  qf_unity(${target})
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
# (`tests_scope tst_dock -functions`). Each file keeps its own main, renamed by a generated wrapper that
# includes it (a per-file -D would keep the file out of unity batches), so a class runs alone in its
# process exactly as before. The tst files stay in the target, uncompiled, for automoc to find their
# `#include "tst_x.moc"`.
function(qf_tests sub)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  qf_test_paths_library()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(exe tests_${sub})
  set(QF_TEST_DECLS "")
  set(QF_TEST_ROWS "")
  set(wrappers "")
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
    # Included through the tests/ include folder: no absolute path in the file, so a fresh clone
    # elsewhere hits the compiler cache.
    set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/wrapped/${base}.cpp)
    file(CONFIGURE OUTPUT ${wrapper} CONTENT
"// Generated: ${base}.cpp with its main renamed, to link beside the other classes of ${sub}.
#define main qf_test_main_${base}
#include \"${rel}/${base}.cpp\"
#undef main
" @ONLY)
    set_source_files_properties(${wrapper} PROPERTIES SKIP_AUTOGEN ON)
    list(APPEND wrappers ${wrapper})
    string(APPEND QF_TEST_DECLS "int qf_test_main_${base}(int, char **);\n")
    string(APPEND QF_TEST_ROWS "    {\"${base}\", &qf_test_main_${base}},\n")
  endforeach()
  set(driver ${CMAKE_CURRENT_BINARY_DIR}/${exe}_main.cpp)
  set(old_driver "")
  if(EXISTS ${driver})
    file(READ ${driver} old_driver)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/TestDriver.cpp.in ${driver} @ONLY)
  file(READ ${driver} new_driver)
  if(NOT old_driver STREQUAL new_driver)
    # A class came or went: moc's stamp knows only the files it saw, so have it look again.
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${exe}_autogen/timestamp)
  endif()
  # The driver's own file-local names stay out of the test classes' batches.
  set_source_files_properties(${driver} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOGEN ON)
  add_executable(${exe} ${tests} ${wrappers} ${ARG_EXTRA_SOURCES} ${driver})
  qf_unity(${exe})
  qf_automoc(${exe})
  # A tst file is no longer the main file of its compile, so g++ would warn about every fixture type
  # in its anonymous namespace that a lambda or class member uses.
  target_compile_options(${exe} PRIVATE ${QF_WARNINGS} -Wno-subobject-linkage ${QF_PATH_FREE_TEST_OPTIONS})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE qf_${sub} ${ARG_DEPS} qf_testpaths Qt6::Test)
  if(TARGET qf_runtime_resources)
    add_dependencies(${exe} qf_runtime_resources)
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(name ${sub}_${base})
    add_test(NAME ${name} COMMAND ${exe} ${base})
    qf_test_timeout(limit 300)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QF_TEST=1"
      TIMEOUT ${limit} LABELS ${sub})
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
