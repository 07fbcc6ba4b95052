// A stand-in for the driver library in the bridge's tests. Pay_Open takes
// the path of a script file as its reserved text; every call then answers
// as the script says at that moment, and appends its name to the file
// SCRIPT.log so that a test can see what was called. As the real driver, it
// starts no capture once Pay_Close has closed the link, and refuses a start
// while a capture runs.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "driver_script.h"
#include "tavro_opos.h"

namespace scripted_driver {

namespace {

std::mutex state_mutex;
std::string script_path;
std::condition_variable capture_end;
bool capture_ending = false;
bool capture_running = false;
bool link_open = false;

void UseScript(const char* path) {
    std::lock_guard lock(state_mutex);
    script_path = path;
}

void SetLinkOpen(bool open) {
    std::lock_guard lock(state_mutex);
    link_open = open;
}

DriverScript CurrentScript() {
    std::lock_guard lock(state_mutex);
    return ReadDriverScript(script_path);
}

void Log(const std::string& line) {
    std::lock_guard lock(state_mutex);
    if (script_path.empty()) {
        return;
    }
    std::ofstream log(script_path + ".log", std::ios::app);
    log << line << '\n';
}

// RESULT_SUCCESS when a capture begins; otherwise why not: the link is
// closed, or a capture runs.
TavroResultCode BeginCapture() {
    std::lock_guard lock(state_mutex);
    if (!link_open) {
        return RESULT_NOT_OPEN;
    }
    if (capture_running) {
        return RESULT_CAPTURE_ACTIVE;
    }
    capture_ending = false;
    capture_running = true;
    return RESULT_SUCCESS;
}

void WaitForCaptureEnd() {
    std::unique_lock lock(state_mutex);
    capture_end.wait(lock, [] { return capture_ending; });
    capture_running = false;
}

void EndCapture() {
    std::lock_guard lock(state_mutex);
    capture_ending = true;
    capture_end.notify_all();
}

void CloseLink() {
    std::lock_guard lock(state_mutex);
    link_open = false;
    capture_ending = true;
    capture_end.notify_all();
}

}  // namespace

}  // namespace scripted_driver

extern "C" {

TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char* reserved_text, const char* interface_type) {
    scripted_driver::UseScript(reserved_text);
    scripted_driver::Log(std::string("Pay_Open ") + interface_type);
    const TavroResultCode result = scripted_driver::CurrentScript().open_result;
    scripted_driver::SetLinkOpen(result == RESULT_SUCCESS);
    return result;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) {
    scripted_driver::Log("Pay_Close");
    scripted_driver::CloseLink();
    return scripted_driver::CurrentScript().close_result;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t* version_text, int32_t* version_length) {
    scripted_driver::Log("Pay_GetVersion");
    const scripted_driver::DriverScript script = scripted_driver::CurrentScript();
    const size_t length = std::min<size_t>(script.version_text.size(), TAVRO_VERSION_BUFFER_SIZE);
    std::memcpy(version_text, script.version_text.data(), length);
    *version_length = static_cast<int32_t>(length);
    return script.version_result;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    scripted_driver::Log("Tavro_StartCapture");
    const TavroResultCode begun = scripted_driver::BeginCapture();
    if (begun != RESULT_SUCCESS) {
        return begun;
    }
    const scripted_driver::DriverScript script = scripted_driver::CurrentScript();
    for (const scripted_driver::ScriptedChunk& chunk : script.chunks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(chunk.pause_before_ms));
        callback(chunk.bytes.data(), static_cast<int32_t>(chunk.bytes.size()), user_value);
    }
    scripted_driver::Log("chunks delivered");
    scripted_driver::WaitForCaptureEnd();
    scripted_driver::Log("capture ended");
    return script.capture_result;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) {
    scripted_driver::Log("Tavro_ExitCapture");
    scripted_driver::EndCapture();
    return scripted_driver::CurrentScript().exit_result;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) {
    scripted_driver::Log("Tavro_ClearSignature");
    return scripted_driver::CurrentScript().clear_result;
}

}  // extern "C"
