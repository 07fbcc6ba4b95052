/*
 * Borrows the characters of three Java strings for the lifetime of one object. The constructor may
 * stop partway, so callers check Complete() before using the accessors, whose pointers end with
 * the object.
 */
#include "bridge/open_arguments.h"

namespace bridge {

OpenArguments::OpenArguments(JNIEnv* java_env, jstring reserved_text, jstring interface_type,
                             jstring driver_library_path)
    : env(java_env), texts{{reserved_text, nullptr}, {interface_type, nullptr}, {driver_library_path, nullptr}} {
    for (Text& text : texts) {
        if (text.string == nullptr) {
            // Later entries keep null chars, which Complete() detects. If the second string is
            // null, the first stays held until the destructor releases it.
            return;
        }
        text.chars = env->GetStringUTFChars(text.string, nullptr);
        if (text.chars == nullptr) {
            // A failed GetStringUTFChars leaves a Java exception pending, so no further strings
            // are requested.
            return;
        }
    }
}

OpenArguments::~OpenArguments() { Release(); }

bool OpenArguments::Complete() const {
    for (const Text& text : texts) {
        if (text.chars == nullptr) {
            return false;
        }
    }
    return true;
}

const char* OpenArguments::ReservedText() const { return texts[0].chars; }
const char* OpenArguments::InterfaceType() const { return texts[1].chars; }
const char* OpenArguments::DriverLibraryPath() const { return texts[2].chars; }

void OpenArguments::Release() {
    for (Text& text : texts) {
        if (text.chars != nullptr) {
            env->ReleaseStringUTFChars(text.string, text.chars);
            // Clearing the pointer keeps a repeated Release() from returning the same characters
            // twice.
            text.chars = nullptr;
        }
    }
}

}  // namespace bridge
