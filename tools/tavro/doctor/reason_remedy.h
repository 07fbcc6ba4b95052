#pragma once

// What to do about a failure the driver explains: one row per code of the
// driver's reasons ("<code>: <sentence>").

#include <string>

namespace tavro_tool {

// The code of a reason text: the word before ": "; "" when there is none.
std::string ReasonCode(const std::string& reason);

// The remedy for the code of reason; fallback for a code this tavro does
// not know, or no reason.
std::string RemedyForReason(const std::string& reason, const std::string& fallback);

}  // namespace tavro_tool
