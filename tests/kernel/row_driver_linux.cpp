/*
 * Hands out the driver linked into the test program, closing it before each new interface file is
 * written to the program's directory.
 */
#include "config_file.h"
#include "row_driver.h"

namespace hid_rows {

const driver_loader::DriverExports& DriverConfiguredWith(const std::string& configuration) {
    static const driver_loader::DriverExports linked = {
        Pay_Open, Pay_Close, Pay_GetVersion, Tavro_StartCapture, Tavro_ExitCapture, Tavro_ClearSignature,
    };
    linked.pay_close();
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(), configuration);
    return linked;
}

}  // namespace hid_rows
