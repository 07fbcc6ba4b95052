#pragma once

#include <cstdint>

#include "capture/pen_decoder.h"

namespace tavro {

// Where pen reports begin in a serial stream of them, followed byte by byte
// as the capture assembler follows it. While the reports follow each other
// without gaps, every fifth byte begins one; a byte there that cannot begin
// one puts the stream out of step, and two report starts five bytes apart
// put it back. The pad sends a reply frame only between whole reports, so a
// frame is looked for only where a report could begin: anywhere while out of
// step.
class ReportAlignment {
public:
    // At a report's first byte.
    void Reset();
    // Whether the next byte may begin a report, or a reply frame.
    bool AtBoundary() const { return !in_step || offset == 0; }
    // Bytes of pen data went by.
    void Pass(const uint8_t* bytes, int count);
    void Pass(uint8_t byte);

private:
    bool in_step = true;
    // Of the next byte within its report, while in step.
    int offset = 0;
    // While out of step: bit i is set when the byte i + 1 places back could
    // begin a report.
    uint32_t recent_starts = 0;
};

}  // namespace tavro
