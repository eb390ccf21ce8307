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

# qf_tests(<subsystem> DEPS <targets...>)
# Every tst_*.cpp in the folder becomes one QtTest executable and one ctest case.
function(qf_tests sub)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${sub}_${base})
    add_executable(${target} ${src} ${ARG_EXTRA_SOURCES})
    target_compile_options(${target} PRIVATE ${QF_WARNINGS})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
      QF_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QF_BIN_DIR="${QF_BIN_DIR}")
    target_link_libraries(${target} PRIVATE qf_${sub} ${ARG_DEPS} Qt6::Test)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QF_TEST=1"
      TIMEOUT 300 LABELS ${sub})
    # Tests that run the simulation (core script, local or hosted engine) wait on a world that moves in
    # real time; on a loaded machine they starve each other. Counting them as several processors keeps
    # few of them side by side under `ctest -j`.
    file(READ ${src} text)
    string(REGEX MATCH "SessionRoadKit\\.h|JSCoreHost\\.h|HostedEngine" runsTheWorld "${text}")
    if(runsTheWorld)
      set_tests_properties(${target} PROPERTIES PROCESSORS 3)
    endif()
    if(TARGET qf_runtime_resources)
      add_dependencies(${target} qf_runtime_resources)
    endif()
  endforeach()
endfunction()
