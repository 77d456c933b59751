# The test programs are linked with lld where the compiler can use it: with their debug
# information it links them several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld WENDARO_LINKER_LLD)
function(wendaro_quick_link target)
  if(WENDARO_LINKER_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# The headers most files of an area or a test include, compiled once per target instead of once
# per file: parsing them is about a quarter of a file's compile time. Each file still includes
# what it uses; a precompiled header the compiler cannot use for a file (-Winvalid-pch says so)
# is read as the plain headers instead. Targets built with the same definitions share one
# (HEADERS_FROM names the target whose precompiled header it reuses): each is about 150 MB.
set(WENDARO_COMMON_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QSet> <QString> <QStringList> <QTimer> <QUuid> <QCoro/QCoroTask>)

# Each subsystem of the App library is a static library of its own, so that a test of one
# area links only what that area needs. Sources are found by globbing the area's folder.
function(wendaro_area name)
  cmake_parse_arguments(ARG "" "HEADERS_FROM" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  add_library(app_${name} STATIC ${sources})
  target_include_directories(app_${name} PUBLIC ${WENDARO_APP_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_definitions(app_${name} PUBLIC QT_NO_KEYWORDS)
  target_link_libraries(app_${name} PUBLIC ${ARG_LIBS})
  if(ARG_HEADERS_FROM)
    target_precompile_headers(app_${name} REUSE_FROM app_${ARG_HEADERS_FROM})
  else()
    target_precompile_headers(app_${name} PRIVATE ${WENDARO_COMMON_HEADERS})
  endif()
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(app_${name} PUBLIC app_${dep})
  endforeach()
endfunction()

# A test executable per area: tests/<area>/*_test.cpp, linked with the named areas.
function(wendaro_test name)
  cmake_parse_arguments(ARG "" "HEADERS_FROM" "AREAS;LIBS" ${ARGN})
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
  if(ARG_HEADERS_FROM)
    target_precompile_headers(test_${name} REUSE_FROM test_${ARG_HEADERS_FROM})
  else()
    target_precompile_headers(test_${name} PRIVATE ${WENDARO_COMMON_HEADERS} <gtest/gtest.h>)
  endif()
  # Every test process gets a network namespace of its own (see scripts/in-private-network.sh).
  set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "bash;${CMAKE_SOURCE_DIR}/scripts/in-private-network.sh;--new")
  # Labelled by area, so that a pass can run some areas only (scripts/test.sh).
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AVAHI_COMPAT_NOWARN=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
