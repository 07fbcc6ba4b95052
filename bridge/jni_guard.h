#pragma once

// Runs the body of a JNI method so that nothing it throws (an allocation
// that fails, a lock that cannot be taken) unwinds into the Java virtual
// machine: the method gives its failure value instead.

namespace bridge {

template <typename Result, typename Body>
Result GuardedJniCall(Result failure, const Body& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace bridge
