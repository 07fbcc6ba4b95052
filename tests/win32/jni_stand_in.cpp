#include "jni_stand_in.h"

#include <algorithm>

namespace win32_test {

namespace {

// Indices of the functions in the JNIEnv function table, as every JVM lays
// it out.
constexpr size_t NEW_STRING = 163;
constexpr size_t GET_STRING_UTF_CHARS = 169;
constexpr size_t RELEASE_STRING_UTF_CHARS = 170;
constexpr size_t GET_ARRAY_LENGTH = 171;
constexpr size_t SET_INT_ARRAY_REGION = 211;

template <typename Function>
void* Entry(Function function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

JniStandIn::JniStandIn() {
    functions[NEW_STRING] = Entry(&NewJavaString);
    functions[GET_STRING_UTF_CHARS] = Entry(&GetStringUTFChars);
    functions[RELEASE_STRING_UTF_CHARS] = Entry(&ReleaseStringUTFChars);
    functions[GET_ARRAY_LENGTH] = Entry(&GetArrayLength);
    functions[SET_INT_ARRAY_REGION] = Entry(&SetIntArrayRegion);
}

JObject JniStandIn::NewString(const std::string& text) {
    const std::lock_guard lock(mutex);
    // Appending to a deque leaves its existing elements in place, so earlier handles stay valid as
    // long as this object.
    return &strings.emplace_back(String{text});
}

JObject JniStandIn::NewIntArray(size_t length) {
    const std::lock_guard lock(mutex);
    return &arrays.emplace_back(IntArray{std::vector<JInt>(length)});
}

std::string JniStandIn::TextOf(JObject string) const {
    const std::lock_guard lock(mutex);
    // A null handle reads as empty text; ElementsOf, by contrast, needs a real array.
    return string != nullptr ? static_cast<const String*>(string)->text : std::string();
}

std::vector<JInt> JniStandIn::ElementsOf(JObject array) const {
    const std::lock_guard lock(mutex);
    return static_cast<const IntArray*>(array)->elements;
}

int JniStandIn::UnreleasedStringChars() const {
    const std::lock_guard lock(mutex);
    return unreleased_chars;
}

bool JniStandIn::ArrayOverrun() const {
    const std::lock_guard lock(mutex);
    return array_overrun;
}

// The UTF-16 text kept as UTF-8 (characters of the Basic Multilingual Plane).
JObject __stdcall JniStandIn::NewJavaString(void* env, const uint16_t* chars, JInt length) {
    std::string text;
    for (JInt i = 0; i < length; ++i) {
        const uint16_t c = chars[i];
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return Of(env).NewString(text);
}

const char* __stdcall JniStandIn::GetStringUTFChars(void* env, JObject string, JBoolean* is_copy) {
    JniStandIn& stand_in = Of(env);
    const std::lock_guard lock(stand_in.mutex);
    // The caller may pass null here; 0 tells it that the chars are the string's own, not a copy.
    if (is_copy != nullptr) {
        *is_copy = 0;
    }
    ++stand_in.unreleased_chars;
    return static_cast<String*>(string)->text.c_str();
}

void __stdcall JniStandIn::ReleaseStringUTFChars(void* env, JObject, const char*) {
    JniStandIn& stand_in = Of(env);
    const std::lock_guard lock(stand_in.mutex);
    --stand_in.unreleased_chars;
}

JInt __stdcall JniStandIn::GetArrayLength(void* env, JObject array) {
    const std::lock_guard lock(Of(env).mutex);
    return static_cast<JInt>(static_cast<IntArray*>(array)->elements.size());
}

void __stdcall JniStandIn::SetIntArrayRegion(void* env, JObject array, JInt start, JInt length, const JInt* values) {
    JniStandIn& stand_in = Of(env);
    const std::lock_guard lock(stand_in.mutex);
    std::vector<JInt>& elements = static_cast<IntArray*>(array)->elements;
    // The signs are checked before the casts, which would turn a negative into a huge value. With
    // 3 elements, start 1 and length 2 fit, while length 3 reaches 4 and is refused whole: nothing
    // is copied, and the flag stays set for the test to see.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > elements.size()) {
        stand_in.array_overrun = true;
        return;
    }
    std::copy(values, values + length, elements.begin() + start);
}

}  // namespace win32_test
