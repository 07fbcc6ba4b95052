#pragma once

// Static storage for an object that is never destroyed: a thread that still
// uses it while the process exits finds it whole. The object is made when
// the storage is, and its destructor never runs.

#include <utility>

namespace platform {

template <typename T>
union NeverDestroyed {
    T value;
    template <typename... Arguments>
    explicit NeverDestroyed(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...) {}
    ~NeverDestroyed() {}
};

}  // namespace platform
