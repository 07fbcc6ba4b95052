using System;
using System.Collections.Generic;

namespace Tavro
{
    /// <summary>
    /// Turns a block of pen data from the driver's capture callback into points. The driver hands over whole
    /// 5-byte pen reports, or a 2-byte pad event (0x7A and the event byte). In a pen point x and y are 10 bits
    /// each; the bits around them, byte 4 and a pen-up's bytes 1 to 4 may hold anything and are masked off.
    /// </summary>
    internal static class PenDataDecoder
    {
        internal const int REPORT_LENGTH = 5;
        const byte PEN_POINT = 0x90;
        const byte PEN_UP = 0x80;
        const byte PAD_EVENT = 0x7A;
        const int PAD_EVENT_LENGTH = 2;

        internal static bool IsPadEvent(byte[] data, int count)
        {
            return count == PAD_EVENT_LENGTH && data[0] == PAD_EVENT;
        }

        /// <summary>The points of the whole reports in data; a report of another kind gives none.</summary>
        internal static PenPoint[] DecodePoints(byte[] data, int count, TimeSpan receivedAt)
        {
            var points = new List<PenPoint>(count / REPORT_LENGTH);
            for (int offset = 0; offset + REPORT_LENGTH <= count; offset += REPORT_LENGTH)
            {
                if (data[offset] == PEN_POINT)
                {
                    int x = (data[offset + 2] & 0x7F) | ((data[offset + 1] & 0x38) << 4);
                    int y = (data[offset + 3] & 0x7F) | ((data[offset + 1] & 0x07) << 7);
                    points.Add(new PenPoint(x, y, true, receivedAt));
                }
                else if (data[offset] == PEN_UP)
                {
                    points.Add(new PenPoint(-1, -1, false, receivedAt));
                }
            }
            return points.ToArray();
        }
    }
}
