#pragma once

// Which requests the service answers: the checks on the Host and Origin
// headers that keep pages the customer did not choose away from the pad.

#include <string>
#include <vector>

namespace tavro_serve {

// The origins of the service's own page: http://localhost:port,
// http://127.0.0.1:port and http://[::1]:port.
std::vector<std::string> OwnOrigins(int port);

// Whether host (a Host header) names this service on the loopback
// interface: localhost, 127.0.0.1 or [::1], with the service's port. Any
// other name may be a DNS rebinding attack and is refused.
bool HostAllowed(const std::string& host, int port);

// Whether origin (an Origin header) is on the allow-list, compared exactly
// after lower-casing the scheme and host as browsers send them.
bool OriginAllowed(const std::string& origin, const std::vector<std::string>& allowed);

// An --origin value in the form browsers send: scheme://host[:port] with no
// path and no trailing slash, lower case. False and the reason in error
// when it is not one.
bool NormalizeOrigin(const std::string& text, std::string& origin, std::string& error);

}  // namespace tavro_serve
