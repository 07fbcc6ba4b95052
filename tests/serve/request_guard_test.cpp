// The Host and Origin checks of a request, and the allowed origins' options.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/request_guard.h"

using namespace tavro_serve;

namespace {

// Checks the tests a request's Host and Origin headers must pass, and the form an allowed origin
// is brought into. HostAllowed takes a few loopback names, in any letter case, and only with the
// service's own port. OriginAllowed compares the header with a list that starts from OwnOrigins.
// NormalizeOrigin turns an option's text into the form such a list holds, or refuses it with a
// reason.
TEST(RequestGuard, HostMustBeLoopbackWithThePort) {
    struct Case {
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"localhost:8457", true},       {"LOCALHOST:8457", true},
        {"127.0.0.1:8457", true},       {"[::1]:8457", true},
        {"localhost", false},           {"localhost:8458", false},
        {"evil.com:8457", false},       {"localhost.evil.com:8457", false},
        {"127.0.0.2:8457", false},      {"", false},
        {"localhost:8457:8457", false}, {"0.0.0.0:8457", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostAllowed(c.host, 8457), c.allowed) << c.host;
    }
}

TEST(RequestGuard, OriginMustBeOnTheList) {
    std::vector<std::string> allowed = OwnOrigins(8457);
    allowed.push_back("https://pos.example.com");
    struct Case {
        const char* origin;
        bool allowed;
    };
    // Apart from letter case the whole text must match. Nothing is normalized here, so :443 or a
    // trailing slash is enough to miss, and a listed name does not cover a longer name that begins
    // with it.
    const Case cases[] = {
        {"http://localhost:8457", true},
        {"http://127.0.0.1:8457", true},
        {"http://[::1]:8457", true},
        {"HTTP://LocalHost:8457", true},
        {"https://pos.example.com", true},
        {"http://pos.example.com", false},
        {"https://pos.example.com:443", false},
        {"http://localhost:8458", false},
        {"null", false},
        {"", false},
        {"http://localhost:8457/", false},
        {"https://pos.example.com.evil.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginAllowed(c.origin, allowed), c.allowed) << c.origin;
    }
}

TEST(RequestGuard, OriginOptionsAreNormalized) {
    struct Case {
        const char* text;
        const char* origin;  // nullptr: refused
    };
    // The host is lowered and a port is dropped only when it is its own scheme's default: http
    // with 80 and https with 443 lose it, http with 443 keeps it. This matters because browsers
    // leave the default port out of Origin. Ports run from 1 to 65535 with no leading zero.
    const Case cases[] = {
        {"https://POS.example.com:8443", "https://pos.example.com:8443"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"https://pos.example.com/", nullptr},
        {"https://pos.example.com/page", nullptr},
        {"ftp://pos.example.com", nullptr},
        {"pos.example.com", nullptr},
        {"https://", nullptr},
        {"https://a b", nullptr},
        {"http://::::", nullptr},
        {"http://a.com:99999", nullptr},
        {"http://a.com:0", nullptr},
        {"http://a.com:", nullptr},
        {"http://a.com:08", nullptr},
        {"http://a..com", nullptr},
        {"http://-a.com", nullptr},
        {"http://[::g]", nullptr},
        {"http://[::1", nullptr},
        {"http://a.com:80:80", nullptr},
        {"http://user@a.com", nullptr},
        {"http://pos.example.com:80", "http://pos.example.com"},
        {"https://pos.example.com:443", "https://pos.example.com"},
        {"http://pos.example.com:443", "http://pos.example.com:443"},
        {"http://192.168.1.20:8080", "http://192.168.1.20:8080"},
        {"http://[::1]", "http://[::1]"},
        {"http://localhost", "http://localhost"},
    };
    for (const Case& c : cases) {
        std::string origin;
        std::string error;
        EXPECT_EQ(NormalizeOrigin(c.text, origin, error), c.origin != nullptr) << c.text;
        if (c.origin != nullptr) {
            EXPECT_EQ(origin, c.origin);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
