/*
 * Decides which Host and Origin headers are accepted by comparing lower-cased text with short
 * lists. HostAllowed and OwnOrigins build their entries from the same loopback names and the
 * service's port. NormalizeOrigin splits an origin into scheme, host and port, checks them and
 * joins them again in the one spelling that a plain comparison can find. OriginAllowed lower-cases
 * only the origin it is given, so the entries of the list must already be in that form.
 */
#include "serve/request_guard.h"

#include <algorithm>
#include <boost/asio/ip/address_v6.hpp>
#include <cctype>

namespace tavro_serve {
namespace {

const char* const LOOPBACK_NAMES[] = {"localhost", "127.0.0.1", "[::1]"};

std::string Lower(std::string text) {
    // The unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

constexpr size_t MAX_LABEL_LENGTH = 63;
constexpr size_t MAX_NAME_LENGTH = 253;
constexpr long MAX_PORT = 65535;

bool IsLabel(const std::string& label) {
    return !label.empty() && label.size() <= MAX_LABEL_LENGTH && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// A host name of dot-separated labels (which also covers a dotted IPv4
// address), or an IPv6 address in brackets.
bool IsHost(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        boost::system::error_code error;
        boost::asio::ip::make_address_v6(host.substr(1, host.size() - 2), error);
        return !error;
    }
    if (host.empty() || host.size() > MAX_NAME_LENGTH) {
        return false;
    }
    size_t start = 0;
    // For "a.b" the first pass checks "a" and the second "b", where dot is npos and substr cuts
    // the huge count to what is left. An empty label fails, so "a..b" and "a." are refused.
    for (size_t dot = host.find('.');; dot = host.find('.', start)) {
        if (!IsLabel(host.substr(start, dot - start))) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// A port 1 to 65535 in plain decimal digits.
bool IsPort(const std::string& text) {
    // At most five digits keeps stol from throwing on overflow; 99999 gets through to the
    // comparison with MAX_PORT and fails there.
    if (text.empty() || text.size() > 5 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    return std::stol(text) <= MAX_PORT;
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
    // The last colon starts a port only when no bracket closes after it: "[::1]" is all host,
    // while "[::1]:8080" splits into "[::1]" and "8080".
    const size_t port_colon = authority.rfind(':');
    const bool has_port = port_colon != std::string::npos && authority.find(']', port_colon) == std::string::npos;
    const std::string host = has_port ? authority.substr(0, port_colon) : authority;
    const std::string port = has_port ? authority.substr(port_colon + 1) : "";
    // A path or trailing slash is caught here without a check of its own, since it stays in the
    // host or port and '/' is valid in neither. A colon with nothing after it fails as an empty
    // port.
    if (!IsHost(host) || (has_port && !IsPort(port))) {
        error =
            "an origin is scheme://host[:port] with no path, a host name or address and a port from 1 to 65535, "
            "not '" +
            text + "'";
        return false;
    }
    // Browsers leave the scheme's own port out of the Origin they send.
    const bool default_port = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    // With scheme http, "Shop:80" becomes "shop", while "shop:443" keeps its port.
    origin = scheme + "://" + host + (has_port && !default_port ? ":" + port : "");
    return true;
}

}  // namespace tavro_serve
