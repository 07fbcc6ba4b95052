#pragma once

// The Java bridge DLL's native methods, found by their plain JNI names in
// the built bridge (TAVRO_BUILT_BRIDGE), as a 32-bit JVM finds them.

#include "jni_stand_in.h"

namespace win32_test {

// The methods as the JVM calls them: JNIEnv*, the class, then the Java
// arguments.
struct Bridge {
    JBoolean(__stdcall* open)(void*, JObject, JObject, JObject, JObject) = nullptr;
    void(__stdcall* close)(void*, JObject) = nullptr;
    JObject(__stdcall* get_version)(void*, JObject) = nullptr;
    JByte(__stdcall* start_capture)(void*, JObject) = nullptr;
    JByte(__stdcall* get_capture_data)(void*, JObject, JObject) = nullptr;
    JLong(__stdcall* get_dropped_capture_bytes)(void*, JObject) = nullptr;
    JBoolean(__stdcall* exit_capture)(void*, JObject) = nullptr;
    JBoolean(__stdcall* clear_signature)(void*, JObject) = nullptr;
};

// The bridge, loaded once per process as System.loadLibrary would; nullptr
// when it does not load or lacks a method.
const Bridge* LoadBridge();

}  // namespace win32_test
