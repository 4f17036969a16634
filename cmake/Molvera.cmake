# molvera_library(NAME DEPS ...): the folder's library from every .cpp in it; headers are
# included as "folder/Header.h". The build checks that the folder includes only its own headers
# and those of the libraries it depends on (directly or through them), so the order of the
# folders is kept by the build and not only stated.
function(molvera_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  molvera_allowed_folders(allowed ${folder} ${ARG_DEPS})
  set_property(GLOBAL PROPERTY MOLVERA_ALLOWED_${name} "${allowed}")
  molvera_check_includes(${name} ${folder} "${allowed}")
endfunction()

# molvera_allowed_folders(VAR FOLDER DEPS...): the folder itself and every folder its molvera
# libraries may use.
function(molvera_allowed_folders var folder)
  set(allowed ${folder})
  foreach(dep ${ARGN})
    get_property(theirs GLOBAL PROPERTY MOLVERA_ALLOWED_${dep})
    list(APPEND allowed ${theirs})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(${var} "${allowed}" PARENT_SCOPE)
endfunction()

# molvera_check_includes(TARGET FOLDER ALLOWED): before TARGET builds, every include of a project
# folder in FOLDER's sources must name a folder in ALLOWED; a source that includes another fails
# the build, naming the file and the folder.
function(molvera_check_includes target folder allowed)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFOLDER=${folder}" "-DALLOWED=${allowed}" "-DPROJECT_FOLDERS=${MOLVERA_FOLDERS}"
            "-DFILES=${files}" "-DSTAMP=${stamp}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${folder}/" VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# molvera_test(NAME DEPS ... [RECURSE]): one GoogleTest executable from every *Test.cpp of the
# folder (of its sub-folders too with RECURSE, plus any other .cpp there, such as fixture
# helpers); each test is registered with CTest.
function(molvera_test name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MOLVERA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MOLVERA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    MOLVERA_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/paradox-samples")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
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
