#pragma once

// The three texts given to Tavro_Openj, held as modified UTF-8 while the
// driver is opened.

#include <jni.h>

namespace bridge {

class OpenArguments {
public:
    // Obtains the texts in order; Complete() tells whether all three were
    // obtained. A null string counts as not obtained.
    OpenArguments(JNIEnv* env, jstring reserved_text, jstring interface_type, jstring driver_library_path);
    ~OpenArguments();
    OpenArguments(const OpenArguments&) = delete;
    OpenArguments& operator=(const OpenArguments&) = delete;

    bool Complete() const;
    const char* ReservedText() const;
    const char* InterfaceType() const;
    const char* DriverLibraryPath() const;

private:
    // Hands the texts back, first to third.
    void Release();

    struct Text {
        jstring string = nullptr;
        const char* chars = nullptr;
    };
    static constexpr int TEXT_COUNT = 3;
    JNIEnv* env;
    Text texts[TEXT_COUNT];
};

}  // namespace bridge
