# Data kept outside the repository: the XIF files of real devices and the reference table of standard
# network variable types. For each, a folder named in the environment variable when CMake runs, else
# ../shared/<folder> beside the source tree where it exists. The tests get it in the same variable,
# after any folder named there when they run (the first entry wins); where neither is set, the tests
# that need the data skip and say so.
function(korvex_external_data variable folder)
  if(DEFINED ENV{${variable}})
    set(dir "$ENV{${variable}}")
  elseif(EXISTS ${CMAKE_SOURCE_DIR}/../shared/${folder})
    get_filename_component(dir ${CMAKE_SOURCE_DIR}/../shared/${folder} ABSOLUTE)
  else()
    set(dir "")
  endif()
  set(${variable} "${dir}" CACHE INTERNAL "Folder of ${folder} data outside the repository")
endfunction()
korvex_external_data(KORVEX_FIXTURES_DIR fixtures)
korvex_external_data(KORVEX_REFERENCE_DIR data)

# QtTest's own definitions name the build and source folders of each test (for QFINDTESTDATA, which
# the tests do not use: they find files through KORVEX_SOURCE_DIR). Without them a test's objects are
# the same in every clone, and ccache serves them to a checkout in another folder.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)

# korvex_add_test(NAME SOURCES <files...> LIBS <targets...> [GUI] [SLOW])
# A QtTest executable registered with CTest. Tests run from a scratch folder of their own so that
# files they write never land in the source tree, and keep the program's user settings there
# (tests/support/test_settings.cpp); GUI tests run on the offscreen platform. SLOW marks
# a test that runs real processes in real time for most of a minute: it carries the label "slow",
# which `./test.sh --fast` leaves out.
function(korvex_add_test name)
  cmake_parse_arguments(T "GUI;SLOW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_settings.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # Shared helpers are included by their path under tests/ ("support/sim_process.h").
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(workdir ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${workdir})
  # What a test and the programs it starts keep per user (the window's recent projects, Qt's
  # settings) goes into its scratch folder, never into the developer's own.
  set(env "KORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};KORVEX_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
          "XDG_CONFIG_HOME=${workdir}/config")
  if(T_GUI)
    # Qt's GUI also looks under HOME (fonts, caches) where no XDG folder is set.
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "HOME=${workdir}/home")
    file(MAKE_DIRECTORY ${workdir}/home)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  # A test program whose every case was skipped (a tool or a program not there, no root) shows as
  # skipped in CTest's summary, not as passed. QtTest ends with 0 then, so its totals line tells.
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "Totals: 0 passed, 0 failed, [1-9][0-9]* skipped")
  if(T_SLOW)
    # Real-time tests run alone: another test beside them on two cores makes them late, not wrong.
    set_tests_properties(${name} PROPERTIES LABELS slow RUN_SERIAL TRUE)
  endif()
  set(external "")
  foreach(variable KORVEX_FIXTURES_DIR KORVEX_REFERENCE_DIR)
    if(NOT ${variable} STREQUAL "")
      list(APPEND external "${variable}=path_list_append:${${variable}}")
    endif()
  endforeach()
  if(external)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${external}")
  endif()
endfunction()
