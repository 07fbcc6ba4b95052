#pragma once

// Processes racing for one platform::ProcessClaim, as Java processes race
// for the bridge's claim.

namespace soak {

struct ClaimRaceResult {
    int taken = 0;        // acquisitions, over all processes
    int failed = 0;       // acquisitions that timed out, and processes that did not end well
    int overlapping = 0;  // times a process took the claim while another held it
};

ClaimRaceResult RaceForClaim(int processes, int rounds_each);

}  // namespace soak
