#pragma once

// How many messages a client may send: a bucket of burst tokens, refilled
// at per_second tokens a second, one taken per message.

#include <algorithm>
#include <chrono>

namespace tavro_serve {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    RateLimit(double per_second, double burst, Clock::time_point now)
        : rate(per_second), capacity(burst), tokens(burst), last(now) {}

    // Whether a message arriving at now is within the limit.
    bool Allow(Clock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        tokens = std::min(capacity, tokens + seconds * rate);
        if (tokens < 1.0) {
            return false;
        }
        tokens -= 1.0;
        return true;
    }

private:
    const double rate;
    const double capacity;
    double tokens;
    Clock::time_point last;
};

}  // namespace tavro_serve
