# Box2D: the source of Debian's box2d source package, fetched into the build folder and
# compiled here with the inexact math functions pinned, natively and for the web, so that both
# builds compute the same physics numbers bit for bit and a level checked natively plays the
# same in every browser. PITCHLINE_SYSTEM_BOX2D links Debian's library instead (natively only;
# its races then differ from the browser's in the last bits).
option(PITCHLINE_SYSTEM_BOX2D
       "Link Debian's libbox2d instead of building its source package (native builds only)" OFF)

if(EMSCRIPTEN OR NOT PITCHLINE_SYSTEM_BOX2D)
  set(PITCHLINE_BOX2D_DIR ${CMAKE_BINARY_DIR}/_deps/box2d)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/fetch_box2d_source.sh ${PITCHLINE_BOX2D_DIR}
    OUTPUT_VARIABLE PITCHLINE_BOX2D_SOURCE
    RESULT_VARIABLE PITCHLINE_BOX2D_FETCH
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT PITCHLINE_BOX2D_FETCH EQUAL 0 OR NOT EXISTS ${PITCHLINE_BOX2D_SOURCE}/src)
    message(FATAL_ERROR "Box2D's source could not be fetched from Debian's source packages "
                        "(needs apt-get and dpkg-source, package dpkg-dev)")
  endif()
  # Box2D's own CMake files would add install rules and tests; its sources are all we need.
  file(GLOB_RECURSE PITCHLINE_BOX2D_SOURCES ${PITCHLINE_BOX2D_SOURCE}/src/*.cpp)
  # Box2D reads the clock several times a step for a profile that the game never reads; its
  # timer is replaced by one that reads no clock (as Box2D itself does on other systems).
  list(FILTER PITCHLINE_BOX2D_SOURCES EXCLUDE REGEX "/b2_timer\\.cpp$")
  list(APPEND PITCHLINE_BOX2D_SOURCES ${PROJECT_SOURCE_DIR}/src/engine/physics_box2d/box2d_timer.cpp)
  add_library(pitchline_box2d STATIC ${PITCHLINE_BOX2D_SOURCES})
  target_include_directories(pitchline_box2d SYSTEM PUBLIC ${PITCHLINE_BOX2D_SOURCE}/include)
  target_include_directories(pitchline_box2d PRIVATE ${PITCHLINE_BOX2D_SOURCE}/src)
  set_target_properties(pitchline_box2d PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS OFF)
  target_compile_options(pitchline_box2d PRIVATE -w)
  add_library(box2d::box2d ALIAS pitchline_box2d)

  # The inexact math functions that the game, the engine and Box2D call (sin, cos, atan2,
  # asin, exp... and their float versions) computed from IEEE 754's exact operations alone:
  # glibc's and Emscripten's versions differ in the last bits. Every program that links the
  # game links these in place of the C library's.
  add_library(pitchline_pinned_trig OBJECT ${PROJECT_SOURCE_DIR}/src/engine/physics_box2d/pinned_math.cpp)
  add_library(pitchline_pinned_trig_link INTERFACE)
  target_link_libraries(pitchline_pinned_trig_link INTERFACE $<TARGET_OBJECTS:pitchline_pinned_trig>)
  set(PITCHLINE_PINNED_TRIG ON)
else()
  find_package(box2d 2.4 REQUIRED)
  set(PITCHLINE_PINNED_TRIG OFF)
endif()
