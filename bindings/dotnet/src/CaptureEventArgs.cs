using System;
using System.Collections.Generic;

namespace Tavro
{
    /// <summary>The points of one block of pen data, in the order the pad sent them.</summary>
    public sealed class PenPointsEventArgs : EventArgs
    {
        /// <summary>The decoded reports: pen points and pen-ups.</summary>
        public IReadOnlyList<PenPoint> Points { get; }

        /// <summary>Carries points.</summary>
        public PenPointsEventArgs(IReadOnlyList<PenPoint> points)
        {
            Points = points;
        }
    }

    /// <summary>An event the pad reported.</summary>
    public sealed class PadEventEventArgs : EventArgs
    {
        /// <summary>The event.</summary>
        public PadEvent Event { get; }

        /// <summary>Carries padEvent.</summary>
        public PadEventEventArgs(PadEvent padEvent)
        {
            Event = padEvent;
        }
    }

    /// <summary>How a capture ended.</summary>
    public sealed class CaptureEndedEventArgs : EventArgs
    {
        /// <summary>
        /// Null when the capture was ended by <see cref="SignaturePad.StopCapture"/> or by closing the pad;
        /// a <see cref="PadException"/> when the pad refused to start it; the exception a handler threw, which
        /// ended it.
        /// </summary>
        public Exception Error { get; }

        /// <summary>Carries error, null for a normal end.</summary>
        public CaptureEndedEventArgs(Exception error)
        {
            Error = error;
        }
    }
}
