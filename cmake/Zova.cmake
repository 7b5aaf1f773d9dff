# zova_library(NAME DIR DEPS...): a static library of every .cpp/.h directly in DIR.
# Files are globbed so that work on several components never touches one list.
function(zova_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZOVA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zova_test(NAME DEPS...): one gtest executable of every .cpp directly in the calling
# directory; each test case runs as its own ctest entry (its own process, so singletons
# and $ZOVA_HOME are fresh per case).
function(zova_test name)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test programs are mostly gtest and Qt Test templates: a light optimisation level keeps
  # their compile time down while the code under test stays fully optimised.
  target_compile_options(${name} PRIVATE ${ZOVA_WARNINGS} -O1)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE zova_testmain_gui ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE zova_testmain ${ARG_DEPS})
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${labels}" TIMEOUT 120)
endfunction()
