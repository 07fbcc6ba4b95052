#include "driver_under_test.h"

#include <cstdlib>

namespace win32_test {

DriverUnderTest::DriverUnderTest() {
    const char* named = std::getenv("TAVRO_TEST_DRIVER");
    path = named != nullptr ? named : "";
    module = path.empty() ? nullptr : platform::LoadModule(path.c_str());
    if (module != nullptr && !driver_loader::FindDriverExports(module, exports)) {
        platform::FreeModule(module);
        module = nullptr;
    }
}

DriverUnderTest::~DriverUnderTest() {
    if (module != nullptr) {
        exports.pay_close();
        platform::FreeModule(module);
    }
}

}  // namespace win32_test
