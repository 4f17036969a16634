# The .cpp files of the current folder for this system: a name ending in Posix.cpp is built
# everywhere but on Windows, one ending in Win32.cpp only there.
function(molvera_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "Win32\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# molvera_library(NAME DEPS ...): the folder's library from every .cpp in it; headers are
# included as "folder/Header.h".
function(molvera_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  molvera_folder_sources(sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# molvera_test(NAME DEPS ...): one GoogleTest executable from every *Test.cpp of the folder
# (plus any other .cpp there, such as fixture helpers); each test is registered with CTest.
function(molvera_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  molvera_folder_sources(sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MOLVERA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MOLVERA_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/paradox-samples")
  set(skip "")
  if(WIN32)
    # Under Wine no Firebird client can be loaded: a test that reaches a database skips, with the
    # client's own message (tests/support/DatabaseClient.h skips the fixtures' tests first). The
    # first choice is GoogleTest's own mark of a skip, which this property replaces.
    set(skip SKIP_REGULAR_EXPRESSION "  SKIPPED |fbclient.dll. non trovato")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ${skip})
endfunction()

# molvera_add_folders(DIR ...): each folder of this one, in order; a folder that is missing (or
# has no CMakeLists.txt) stops the configuration.
function(molvera_add_folders)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "Missing folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir} (or its CMakeLists.txt)")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
