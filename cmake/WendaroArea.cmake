# The test programs are linked with lld where the compiler can use it: with their debug
# information it links them several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld WENDARO_LINKER_LLD)
function(wendaro_quick_link target)
  if(WENDARO_LINKER_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# Each subsystem of the App library is a static library of its own, so that a test of one
# area links only what that area needs. Sources are found by globbing the area's folder.
function(wendaro_area name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  add_library(app_${name} STATIC ${sources})
  target_include_directories(app_${name} PUBLIC ${WENDARO_APP_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_definitions(app_${name} PUBLIC QT_NO_KEYWORDS)
  target_link_libraries(app_${name} PUBLIC ${ARG_LIBS})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(app_${name} PUBLIC app_${dep})
  endforeach()
endfunction()

# A test executable per area: tests/<area>/*_test.cpp, linked with the named areas.
function(wendaro_test name)
  cmake_parse_arguments(ARG "" "" "AREAS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/support/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  wendaro_quick_link(test_${name})
  foreach(area IN LISTS ARG_AREAS)
    target_link_libraries(test_${name} PRIVATE app_${area})
  endforeach()
  target_link_libraries(test_${name} PRIVATE wendaro_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
  # Every test process gets a network namespace of its own (see scripts/in-private-network.sh).
  set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "bash;${CMAKE_SOURCE_DIR}/scripts/in-private-network.sh;--new")
  # Labelled by area, so that a pass can run some areas only (scripts/test.sh).
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AVAHI_COMPAT_NOWARN=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
