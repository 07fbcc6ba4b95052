#pragma once

// tavro doctor run as a program against a setup of the test's own: a copy
// of a driver library in a private directory with its configuration beside
// it, a sysfs and /dev tree for the HID devices, a directory for udev rules.
// Its --json report is parsed and looked at step by step.

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "files/private_directory.h"
#include "tavro_opos.h"
#include "tavro_program_run.h"

namespace tavro_tool {

struct DoctorRun {
    int status = -1;
    std::string output;
    nlohmann::json report;

    // The step of that name; null when the report has none.
    nlohmann::json Step(const std::string& name) const {
        for (const nlohmann::json& step : report["steps"]) {
            if (step["name"] == name) {
                return step;
            }
        }
        return nullptr;
    }
    std::string StatusOf(const std::string& name) const {
        const nlohmann::json step = Step(name);
        return step.is_null() ? "absent" : step["status"].get<std::string>();
    }
};

class DoctorSetup : public testing::Test {
public:
    void SetUp() override {
        std::string error;
        directory = PrivateDirectory::Create(error);
        ASSERT_TRUE(directory) << error;
        library = Under("lib/libTavro_OPOS.so");
        std::filesystem::create_directories(Under("lib"));
        std::filesystem::create_directories(Under("sys"));
        std::filesystem::create_directories(Under("dev"));
        std::filesystem::create_directories(Under("udev"));
    }

    std::string Under(const std::string& name) const { return directory->Path() + "/" + name; }
    std::string ConfigPath() const { return Under(std::string("lib/") + TAVRO_CONFIG_FILE_NAME); }

    void UseDriver(const std::string& file) { std::filesystem::copy_file(file, library); }

    void WriteConfig(const std::string& text) { std::ofstream(ConfigPath()) << text; }

    static std::string SerialConfig(const std::string& device, int baud_rate) {
        return "<?xml version=\"1.0\"?>\n<Interface>\n  <RS232 PortNumber=\"1\" BaudRate=\"" +
               std::to_string(baud_rate) + "\" ByteSize=\"8\" StopBits=\"1\" Parity=\"None\" Device=\"" + device +
               "\"/>\n</Interface>\n";
    }

    static std::string HidConfig(const std::string& vendor, const std::string& product) {
        return "<Interface><USBHID VID=\"" + vendor + "\" PID=\"" + product + "\"/></Interface>\n";
    }

    // A hidraw device in the test's sysfs and its node in the test's /dev.
    void AddHidraw(const std::string& name, const std::string& hid_id) {
        const std::filesystem::path uevent = Under("sys/class/hidraw/" + name + "/device/uevent");
        std::filesystem::create_directories(uevent.parent_path());
        std::ofstream(uevent) << "DRIVER=hid-generic\nHID_ID=" << hid_id << "\nHID_NAME=Tavro Pad\n";
        std::ofstream(Under("dev/" + name));
    }

    // tavro doctor --json with the setup's options and extra; as_other_user
    // runs it as user 65534 when the test runs as root, so that permissions
    // hold for it.
    DoctorRun Doctor(const std::string& link, const std::string& extra = "", bool as_other_user = false) {
        DoctorRun run;
        const std::string arguments = "doctor --json --link " + link + " --driver '" + library + "' --sys-root '" +
                                      Under("sys") + "' --dev-root '" + Under("dev") + "' --udev-rules-dir '" +
                                      Under("udev") + "' --system-config-dir '" + Under("no-system-config") + "' " +
                                      extra;
        if (as_other_user && geteuid() == 0) {
            std::filesystem::permissions(directory->Path(),
                                         std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
            run.status = RunTavroProgram(arguments, run.output, "setpriv --reuid=65534 --regid=65534 --clear-groups");
        } else {
            run.status = RunTavroProgram(arguments, run.output);
        }
        run.report = nlohmann::json::parse(run.output, nullptr, false);
        return run;
    }

    std::unique_ptr<PrivateDirectory> directory;
    std::string library;
};

}  // namespace tavro_tool
