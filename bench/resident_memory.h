#pragma once

// The resident memory of this process, in KiB.
long ResidentKib();
