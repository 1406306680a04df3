# Helpers shared by every area's CMakeLists.txt.

set(MORVESSAN_COMPILE_OPTIONS -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(MORVESSAN_WERROR)
  list(APPEND MORVESSAN_COMPILE_OPTIONS -Werror)
endif()
if(MORVESSAN_SANITIZE)
  set(MORVESSAN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  list(APPEND MORVESSAN_COMPILE_OPTIONS ${MORVESSAN_SANITIZER_FLAGS})
  add_link_options(${MORVESSAN_SANITIZER_FLAGS})
  # LLVM's linker links the instrumented programs in a third of the CPU time
  # GNU ld takes (19 s against 65 s for the largest window test).
  find_program(MORVESSAN_LLD ld.lld)
  if(MORVESSAN_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
if(MORVESSAN_TSAN)
  if(MORVESSAN_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot run with AddressSanitizer: configure a build of its own")
  endif()
  set(MORVESSAN_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The test build links each area once, as a shared library, instead of once into
# every test program: the sanitizers' per-check data made each statically linked
# program 300-600 MB (19 GB for the build) and its link the largest single step.
option(MORVESSAN_SHARED_LIBS "Build the area libraries as shared libraries (the test build)" OFF)
if(MORVESSAN_SHARED_LIBS)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endif()
set(MORVESSAN_TSAN_TARGETS "" CACHE STRING
    "The targets ThreadSanitizer instruments, all when empty; the others are linked with it uninstrumented")

# Sources that keep a unit of their own in the unity build: their file-local
# names (an anonymous namespace's helper or constant) repeat a neighbour's.
include(${CMAKE_CURRENT_LIST_DIR}/MorvessanUnitySkip.cmake)

# Applies the project's compile options to a target.
function(morvessan_target_options target)
  target_compile_options(${target} PRIVATE ${MORVESSAN_COMPILE_OPTIONS})
  if(MORVESSAN_UNITY_BUILD)
    # A unit includes its sources like headers, where GCC warns of a test
    # fixture in an anonymous namespace; each source still means its own.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    get_target_property(target_sources ${target} SOURCES)
    foreach(source ${target_sources})
      get_filename_component(path ${source} ABSOLUTE)
      file(RELATIVE_PATH path ${Morvessan_SOURCE_DIR} ${path})
      if(path IN_LIST MORVESSAN_UNITY_SKIP)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(MORVESSAN_TSAN AND (NOT MORVESSAN_TSAN_TARGETS OR target IN_LIST MORVESSAN_TSAN_TARGETS))
    target_compile_options(${target} PRIVATE ${MORVESSAN_TSAN_FLAGS})
  endif()
  # The tests' own code is compiled without UndefinedBehaviorSanitizer: its
  # checks doubled the compile time of every test source (74 s against 39 s of
  # CPU for the largest unit), while the code under test, in the area
  # libraries, keeps both sanitizers. AddressSanitizer costs a test source next
  # to nothing to compile and stays on, so a test's own buffers are still checked.
  if(MORVESSAN_SANITIZE)
    get_target_property(target_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH target_dir ${Morvessan_SOURCE_DIR} ${target_dir})
    if(target_dir MATCHES "^tests(/|$)")
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${Morvessan_SOURCE_DIR})
endfunction()

# morvessan_library(<name> DEPENDS <area targets...> LIBS <external targets...>)
# Builds every .cpp/.h in the calling directory into a static library. DEPENDS
# names the project areas this one may include; LIBS names outside libraries.
function(morvessan_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB all_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(MORVESSAN_SHARED_LIBS)
      add_library(${name} SHARED ${all_files})
      # The objects compile exactly as in the static build and share its
      # compiler cache: no <name>_EXPORTS define, and no second -fPIC (Qt's
      # usage requirements already make every object position-independent).
      set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "" POSITION_INDEPENDENT_CODE OFF)
    else()
      add_library(${name} STATIC ${all_files})
    endif()
    morvessan_target_options(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
  else()
    # Header-only so far: an interface library with the same usage requirements.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${Morvessan_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_LIBS})
  endif()
  file(RELATIVE_PATH dir ${Morvessan_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY MORVESSAN_AREAS ${name})
  set_property(GLOBAL PROPERTY MORVESSAN_AREA_DIR_${name} ${dir})
  set_property(GLOBAL PROPERTY MORVESSAN_AREA_DEPS_${name} ${ARG_DEPENDS})
endfunction()

# Collects an area's allowed areas: itself and everything it depends on, transitively.
function(_morvessan_allowed area out)
  set(result ${area})
  get_property(deps GLOBAL PROPERTY MORVESSAN_AREA_DEPS_${area})
  foreach(dep ${deps})
    _morvessan_allowed(${dep} sub)
    list(APPEND result ${sub})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Fails configuration when a source includes a header of an area it does not
# depend on, or when an engine/foundation source includes Qt's widget or window modules.
function(morvessan_check_layering)
  get_property(areas GLOBAL PROPERTY MORVESSAN_AREAS)
  set(dir_to_area "")
  foreach(area ${areas})
    get_property(dir GLOBAL PROPERTY MORVESSAN_AREA_DIR_${area})
    list(APPEND dirs ${dir})
    set(AREA_OF_${dir} ${area})
  endforeach()
  foreach(area ${areas})
    get_property(dir GLOBAL PROPERTY MORVESSAN_AREA_DIR_${area})
    _morvessan_allowed(${area} allowed)
    file(GLOB files ${Morvessan_SOURCE_DIR}/${dir}/*.cpp ${Morvessan_SOURCE_DIR}/${dir}/*.h)
    foreach(f ${files})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      foreach(line ${lines})
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)/[^/\"]+\"")
          set(inc_dir ${CMAKE_MATCH_1})
          if(DEFINED AREA_OF_${inc_dir})
            if(NOT AREA_OF_${inc_dir} IN_LIST allowed)
              message(FATAL_ERROR "${f}: includes \"${inc_dir}/...\", but ${area} does not depend on ${AREA_OF_${inc_dir}}")
            endif()
          endif()
        endif()
        if(NOT dir MATCHES "^(app|platform)" AND line MATCHES "<Qt(Widgets|OpenGLWidgets)|<QWidget|<QWindow|<QOpenGLContext")
          message(FATAL_ERROR "${f}: only platform/ and app/ may use Qt's windowing (${line})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# How many processes each test program runs as. Every test of the program runs,
# each shard taking its share (GoogleTest's own sharding). A process costs about a
# second to start (the sanitizers, Qt, the GL context); one per test came to most
# of the suite's time on a two-core machine.
set(MORVESSAN_TEST_SHARDS 6 CACHE STRING "Processes each test program runs as")

# morvessan_test(<name> LIBS...) : one GoogleTest executable of the folder's
# sources, run by ctest as MORVESSAN_TEST_SHARDS entries "<name>.<shard>".
# Run one test alone with the program itself: <name> --gtest_filter=Suite.Test
function(morvessan_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  morvessan_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} morvessan_test_support GTest::gtest GTest::gmock)
  math(EXPR last "${MORVESSAN_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}.${shard} COMMAND ${name})
    set_tests_properties(${name}.${shard} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;MORVESSAN_TEST_SOURCE_DIR=${Morvessan_SOURCE_DIR};GTEST_TOTAL_SHARDS=${MORVESSAN_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# morvessan_xvfb_display(<out>) : the display number an Xvfb test starts
# looking from, each test's its own (:100, :103, ...; the main view's runs use
# :200 and up). xvfb-run -a takes the next free one should it be taken, but two
# runs looking from the same number at once can both pick it; with a number of
# their own, the Xvfb tests need no lock and run side by side.
function(morvessan_xvfb_display out)
  get_property(next GLOBAL PROPERTY MORVESSAN_NEXT_XVFB_DISPLAY)
  if(NOT next)
    set(next 100)
  endif()
  if(next GREATER_EQUAL 200)
    message(FATAL_ERROR "More Xvfb tests than displays below :200: give the main view's runs higher numbers")
  endif()
  math(EXPR after "${next} + 3")
  set_property(GLOBAL PROPERTY MORVESSAN_NEXT_XVFB_DISPLAY ${after})
  set(${out} ${next} PARENT_SCOPE)
endfunction()

# morvessan_widget_test(<name> SCREEN <WxH> LIBS...) : one GoogleTest executable of
# the folder's sources with its own main, run by ctest as "<name>_under_xvfb" on
# a virtual X server of that size with Qt's xcb platform.
function(morvessan_widget_test name)
  cmake_parse_arguments(ARG "" "SCREEN" "LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  morvessan_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} morvessan_test_support Qt6::Widgets Qt6::Test GTest::gtest)
  find_program(XVFB_RUN xvfb-run REQUIRED)
  string(REGEX REPLACE "^test_" "" area ${name})
  morvessan_xvfb_display(display)
  add_test(NAME ${area}_under_xvfb COMMAND ${XVFB_RUN} -n ${display} -a -s "-screen 0 ${ARG_SCREEN}x24" $<TARGET_FILE:${name}>)
  set_tests_properties(${area}_under_xvfb PROPERTIES
                       # The X keyboard library reads strings past their terminator, which strict
                       # string checking would report; the rest of AddressSanitizer stays on.
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
endfunction()
