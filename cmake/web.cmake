# Settings of the web build (configured with emcmake): libraries come from Emscripten itself
# (WebGL 2, OpenAL on WebAudio, html5.h), JSON from Debian's header-only package.
set(PITCHLINE_DESKTOP OFF CACHE BOOL "" FORCE)
set(PITCHLINE_WEB_BEACON_URL "" CACHE STRING
    "Send each race's two analytics reports to this URL with navigator.sendBeacon (empty: the console only)")

# nlohmann-json is header only; the Emscripten sysroot must not see the rest of /usr/include.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/_deps/json)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/_deps/json/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/_deps/json)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# libc++ of this Emscripten has coroutines under <experimental/coroutine> only.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Emscripten's clang reports a few things g++ does not: the native build holds the project's
# code to its warnings, the web build does not fail on these.
set(PITCHLINE_EXTRA_WARNING_FLAGS -Wno-unused-private-field -Wno-potentially-evaluated-expression)

# Sized for a phone's first visit and its frame budget, measured with web/measure.mjs: -O2 sends
# 3 KB less than -O3 for a racing frame as fast (38 against 37 us, within the runs' spread); -Os
# everywhere would send 25 KB less but takes twice as long a frame (74 us).
set(PITCHLINE_WEB_OPTIMIZE "-O2" CACHE STRING "The web build's optimisation flag (-Oz, -Os, -O2, -O3)")
set(PITCHLINE_WEB_MALLOC "emmalloc" CACHE STRING "The web build's allocator (emmalloc, dlmalloc)")
set(CMAKE_C_FLAGS_RELEASE "${PITCHLINE_WEB_OPTIMIZE} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "${PITCHLINE_WEB_OPTIMIZE} -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "${PITCHLINE_WEB_OPTIMIZE}")
