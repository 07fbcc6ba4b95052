// A C++17 program an integrator builds against the installed headers: the
// C++ wrapper opens the serial link that the configuration beside the
// library names and prints the pad's version text. Exits 0 only when both
// succeed.
#include <cstdio>
#include <system_error>
#include <tavro_opos.hpp>

int main() {
    try {
        tavro::Pad pad(tavro::Link::Rs232);
        std::printf("%s\n", pad.Version().c_str());
        return 0;
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "consumer_cpp: %s\n", error.what());
        return 1;
    }
}
