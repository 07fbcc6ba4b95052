#pragma once

// 4. A page that holds the pad, asks for JSON downloads of a long capture
//    (31,000 points) at 19 a second and never reads: the service's resident
//    memory before, during and after (goal: within a few MiB of idle).
void MeasureExportFlood();
