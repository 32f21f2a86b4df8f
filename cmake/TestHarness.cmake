# Test harness: every test runs through tests/harness/run-test.sh, which gives it a fresh HOME and
# XDG folders and the environment of the fixtures it requires. Fixtures are CTest fixtures, so
# `ctest -L <label>` starts and stops what the chosen tests need, in any build directory.
#
#   ra_add_qt_test(NAME n SOURCES ... [LIBS ...] LABELS l [FIXTURES xvfb dbus ...]
#                  [ENV K=V ...] [TIMEOUT s] [ARGS ...])
#   ra_add_script_test(NAME n COMMAND ... LABELS l [FIXTURES ...] [ENV ...] [TIMEOUT s])
#   ra_add_fixture(NAME f SETUP cmd... CLEANUP cmd...)  # a fixture of your own
#
# The netns fixture's two namespaces hold one program per port, so the tests that use them run
# one at a time. FIXTURES netns_<pair> gives a test another pair of the same fixture, one of
# RA_NETNS_PAIRS, whose tests run one at a time too, but beside those of the others.

set(RA_HARNESS_DIR ${PROJECT_SOURCE_DIR}/tests/harness)
set(RA_TEST_STATE_DIR ${CMAKE_BINARY_DIR}/test-state)
set(RA_FAKES_BIN_DIR ${CMAKE_BINARY_DIR}/tests/fakes/bin)
set(RA_FAKES_LIB_DIR ${CMAKE_BINARY_DIR}/tests/fakes/lib)
file(MAKE_DIRECTORY ${RA_TEST_STATE_DIR} ${RA_FAKES_BIN_DIR} ${RA_FAKES_LIB_DIR})

set(RA_NETNS_PAIRS e2e other)
set_property(GLOBAL PROPERTY RA_FIXTURES "")

function(ra_add_fixture)
  cmake_parse_arguments(F "" "NAME" "SETUP;CLEANUP" ${ARGN})
  add_test(NAME fixture.${F_NAME}.setup COMMAND ${F_SETUP})
  add_test(NAME fixture.${F_NAME}.cleanup COMMAND ${F_CLEANUP})
  set_tests_properties(fixture.${F_NAME}.setup PROPERTIES FIXTURES_SETUP ${F_NAME} TIMEOUT 60)
  set_tests_properties(fixture.${F_NAME}.cleanup PROPERTIES FIXTURES_CLEANUP ${F_NAME} TIMEOUT 60)
  set_property(GLOBAL APPEND PROPERTY RA_FIXTURES ${F_NAME})
endfunction()

# Built-in fixtures: an Xvfb display (1920x1080, -noreset) and two private D-Bus buses, one of them
# standing in for the system bus. Their setup writes <state>/<name>.env, read by run-test.sh.
function(ra_builtin_fixture name)
  get_property(known GLOBAL PROPERTY RA_FIXTURES)
  if(NOT name IN_LIST known)
    set(extra "")
    if(name STREQUAL "netns")
      set(extra ${RA_NETNS_PAIRS})
    endif()
    ra_add_fixture(NAME ${name}
      SETUP bash ${RA_HARNESS_DIR}/fixture-${name}.sh start ${RA_TEST_STATE_DIR} ${extra}
      CLEANUP bash ${RA_HARNESS_DIR}/fixture-${name}.sh stop ${RA_TEST_STATE_DIR} ${extra})
  endif()
endfunction()

function(ra_set_test_properties test)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;FIXTURES;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(required "")
  set(netns_lock "")
  foreach(f ${T_FIXTURES})
    if(f MATCHES "^netns(_(.+))?$")
      if(CMAKE_MATCH_2)
        if(NOT CMAKE_MATCH_2 IN_LIST RA_NETNS_PAIRS)
          message(FATAL_ERROR "${test}: no namespace pair '${CMAKE_MATCH_2}' in RA_NETNS_PAIRS")
        endif()
        set(netns_lock ${CMAKE_MATCH_2}_netns)
      else()
        set(netns_lock session_netns)
      endif()
      set(f netns)
    endif()
    list(APPEND required ${f})
    if(EXISTS ${RA_HARNESS_DIR}/fixture-${f}.sh)
      ra_builtin_fixture(${f})
    endif()
  endforeach()
  list(JOIN T_FIXTURES "," fixture_list)
  set_tests_properties(${test} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "RA_FIXTURES=${fixture_list};RA_TEST_STATE_DIR=${RA_TEST_STATE_DIR};RA_FAKES_BIN_DIR=${RA_FAKES_BIN_DIR};RA_FAKES_LIB_DIR=${RA_FAKES_LIB_DIR};RA_SOURCE_DIR=${PROJECT_SOURCE_DIR};RA_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
  if(required)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${required}")
  endif()
  if(netns_lock)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${netns_lock})
  endif()
endfunction()

function(ra_add_qt_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ENV;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND bash ${RA_HARNESS_DIR}/run-test.sh $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  ra_set_test_properties(${T_NAME} LABELS ${T_LABELS} FIXTURES ${T_FIXTURES} ENV ${T_ENV} TIMEOUT ${T_TIMEOUT})
endfunction()

function(ra_add_script_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS;FIXTURES;ENV" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND bash ${RA_HARNESS_DIR}/run-test.sh ${T_COMMAND})
  ra_set_test_properties(${T_NAME} LABELS ${T_LABELS} FIXTURES ${T_FIXTURES} ENV ${T_ENV} TIMEOUT ${T_TIMEOUT})
endfunction()
