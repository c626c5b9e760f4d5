#pragma once

// Intervals of the client's own update checks. The defaults are the shipped
// values; test programs shorten them.
struct UpdateTimings {
    // Start-up and the first room join come first; a check would compete with
    // them for the network.
    int firstCheckMs = 30000;
    // From the end of one check, when its engine is gone, to the next.
    int laterCheckMs = 120000;
};
