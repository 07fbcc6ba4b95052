/*
 * Compares a request's Host and Origin headers with the loopback names and with a list of allowed
 * origins. Headers are lower-cased and then matched as whole strings, so a list entry holding a
 * capital could never match. OwnOrigins and NormalizeOrigin both give the lower-case form that
 * OriginAllowed relies on.
 */
#include "request_guard.h"

#include <algorithm>
#include <cctype>

namespace tavro_serve {
namespace {

const char* const LOOPBACK_NAMES[] = {"localhost", "127.0.0.1", "[::1]"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Leaving out '/', '@' and '?' is what refuses a path, a trailing slash or user information. The
// unsigned char parameter matters because std::isalnum is undefined for negative values.
bool IsOriginCharacter(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
}

}  // namespace

std::vector<std::string> OwnOrigins(int port) {
    std::vector<std::string> origins;
    for (const char* name : LOOPBACK_NAMES) {
        origins.push_back(std::string("http://") + name + ":" + std::to_string(port));
    }
    return origins;
}

bool HostAllowed(const std::string& host, int port) {
    const std::string wanted_port = ":" + std::to_string(port);
    const std::string lowered = Lower(host);
    // The port must be there: for port 8457, "LocalHost:8457" passes and a bare "localhost" does
    // not.
    return std::any_of(std::begin(LOOPBACK_NAMES), std::end(LOOPBACK_NAMES),
                       [&](const char* name) { return lowered == name + wanted_port; });
}

bool OriginAllowed(const std::string& origin, const std::vector<std::string>& allowed) {
    return std::find(allowed.begin(), allowed.end(), Lower(origin)) != allowed.end();
}

bool NormalizeOrigin(const std::string& text, std::string& origin, std::string& error) {
    const std::string lowered = Lower(text);
    const size_t separator = lowered.find("://");
    const std::string scheme = separator == std::string::npos ? "" : lowered.substr(0, separator);
    const std::string authority = separator == std::string::npos ? "" : lowered.substr(separator + 3);
    if (scheme != "http" && scheme != "https") {
        error = "an origin starts with http:// or https://, not '" + text + "'";
        return false;
    }
    if (authority.empty() || !std::all_of(authority.begin(), authority.end(), IsOriginCharacter)) {
        error = "an origin is scheme://host[:port] with no path, not '" + text + "'";
        return false;
    }
    origin = lowered;
    return true;
}

}  // namespace tavro_serve
