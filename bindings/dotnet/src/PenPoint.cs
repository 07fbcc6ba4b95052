using System;

namespace Tavro
{
    /// <summary>One pen report of a capture, decoded.</summary>
    public struct PenPoint
    {
        /// <summary>The horizontal position in the pad's units, 0 to 1023; -1 when the pen is up.</summary>
        public int X { get; }

        /// <summary>The vertical position in the pad's units, 0 to 1023; -1 when the pen is up.</summary>
        public int Y { get; }

        /// <summary>True for a point the pen touched; false when the pen left the surface (a stroke ended).</summary>
        public bool IsPenDown { get; }

        /// <summary>When the report reached the library, as time since the capture started.</summary>
        public TimeSpan ReceivedAt { get; }

        /// <summary>A point at (x, y), or a pen-up (x and y -1), received at receivedAt.</summary>
        public PenPoint(int x, int y, bool isPenDown, TimeSpan receivedAt)
        {
            X = x;
            Y = y;
            IsPenDown = isPenDown;
            ReceivedAt = receivedAt;
        }

        /// <summary>"(x, y)", or "pen up".</summary>
        public override string ToString()
        {
            return IsPenDown ? "(" + X + ", " + Y + ")" : "pen up";
        }
    }
}
