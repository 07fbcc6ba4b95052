#pragma once

// Static storage for an object that is never destroyed: a thread that still
// uses it while the process exits finds it whole. The object is made when
// the storage is, and its destructor never runs.

namespace platform {

template <typename T>
union NeverDestroyed {
    T value;
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
};

}  // namespace platform
