// One spelling of the coroutine library for g++ (<coroutine>) and Emscripten's clang 14
// (<experimental/coroutine> only).
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace pl::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace pl::co
#else
#include <experimental/coroutine>
namespace pl::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace pl::co
#endif
