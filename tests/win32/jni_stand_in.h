#pragma once

// A stand-in for the Java VM's side of JNI, for calling the bridge DLL's
// native methods without a JVM: a JNIEnv whose function table holds only
// the functions the bridge calls, each at its index in the JVM's table, with
// the JNI types of 32-bit Windows. Strings
// and int arrays are objects of this stand-in.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace win32_test {

// JNI's types on 32-bit Windows, as the bridge's functions see them.
using JObject = void*;
using JBoolean = uint8_t;
using JByte = int8_t;
using JInt = int32_t;
using JLong = int64_t;

class JniStandIn {
public:
    JniStandIn();
    JniStandIn(const JniStandIn&) = delete;
    JniStandIn& operator=(const JniStandIn&) = delete;

    // What the JVM passes as JNIEnv*.
    void* Env() { return &env_block; }
    // The class the static methods are called on.
    JObject Class() { return &connector_class; }
    JObject NewString(const std::string& text);
    JObject NewIntArray(size_t length);
    std::string TextOf(JObject string) const;
    std::vector<JInt> ElementsOf(JObject array) const;

    // Chars taken with GetStringUTFChars and not released.
    int UnreleasedStringChars() const;
    // Whether a call went past an array's end.
    bool ArrayOverrun() const;

private:
    // What a JNIEnv points to: the function table first, as JNI lays it out.
    struct EnvBlock {
        void* const* functions;
        JniStandIn* stand_in;
    };
    struct String {
        std::string text;
    };
    struct IntArray {
        std::vector<JInt> elements;
    };

    static constexpr size_t FUNCTION_TABLE_SIZE = 240;
    static JniStandIn& Of(void* env) { return *static_cast<EnvBlock*>(env)->stand_in; }

    static JObject __stdcall NewJavaString(void* env, const uint16_t* chars, JInt length);
    static const char* __stdcall GetStringUTFChars(void* env, JObject string, JBoolean* is_copy);
    static void __stdcall ReleaseStringUTFChars(void* env, JObject string, const char* chars);
    static JInt __stdcall GetArrayLength(void* env, JObject array);
    static void __stdcall SetIntArrayRegion(void* env, JObject array, JInt start, JInt length, const JInt* values);

    void* functions[FUNCTION_TABLE_SIZE] = {};
    EnvBlock env_block{functions, this};
    int connector_class = 0;
    mutable std::mutex mutex;
    std::deque<String> strings;
    std::deque<IntArray> arrays;
    int unreleased_chars = 0;
    bool array_overrun = false;
};

}  // namespace win32_test
