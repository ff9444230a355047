// Test programs that draw with GL in their own process check for leaks once their tests are
// done, while the GL driver is still loaded: at exit, after the driver was unloaded, the leak
// checker itself has crashed now and then on a busy machine while scanning memory. It runs
// once; the check at exit is off after it.
#include <gtest/gtest.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class LeakCheckWithDriver : public testing::Environment {
  public:
    void TearDown() override {
#ifdef __SANITIZE_ADDRESS__
        __lsan_do_leak_check();
#endif
    }
};

[[maybe_unused]] testing::Environment* const kLeakCheck =
    testing::AddGlobalTestEnvironment(new LeakCheckWithDriver);

}  // namespace
