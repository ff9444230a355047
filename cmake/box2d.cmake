# Box2D. Natively, Debian's library by default; with PITCHLINE_BOX2D_FROM_SOURCE (and always
# for the web) the source of Debian's box2d source package, fetched into the build folder and
# compiled here with the float trig functions pinned, so that the native and the web build
# compute the same physics numbers bit for bit.
option(PITCHLINE_BOX2D_FROM_SOURCE
       "Build Box2D from Debian's source package with pinned float trig (always on for the web)" OFF)

if(EMSCRIPTEN OR PITCHLINE_BOX2D_FROM_SOURCE)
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
  add_library(pitchline_box2d STATIC ${PITCHLINE_BOX2D_SOURCES})
  target_include_directories(pitchline_box2d SYSTEM PUBLIC ${PITCHLINE_BOX2D_SOURCE}/include)
  target_include_directories(pitchline_box2d PRIVATE ${PITCHLINE_BOX2D_SOURCE}/src)
  set_target_properties(pitchline_box2d PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS OFF)
  target_compile_options(pitchline_box2d PRIVATE -w)
  add_library(box2d::box2d ALIAS pitchline_box2d)

  # sinf, cosf and atan2f (and sincosf, which compilers make of a sinf and a cosf) computed in
  # double and rounded to float: glibc's and Emscripten's float versions differ in the last
  # bits. Every program that links the game links these in place of the C library's.
  add_library(pitchline_pinned_trig OBJECT ${PROJECT_SOURCE_DIR}/src/engine/physics_box2d/pinned_trig.cpp)
  add_library(pitchline_pinned_trig_link INTERFACE)
  target_link_libraries(pitchline_pinned_trig_link INTERFACE $<TARGET_OBJECTS:pitchline_pinned_trig>)
  set(PITCHLINE_PINNED_TRIG ON)
else()
  find_package(box2d 2.4 REQUIRED)
  set(PITCHLINE_PINNED_TRIG OFF)
endif()
