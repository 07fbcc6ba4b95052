namespace Tavro
{
    /// <summary>One thing a capture delivered: a pen point, or an event of the pad.</summary>
    public struct CaptureItem
    {
        /// <summary>True for a pad event (<see cref="Event"/>), false for a pen point (<see cref="Point"/>).</summary>
        public bool IsPadEvent { get; }

        /// <summary>The pen point, when <see cref="IsPadEvent"/> is false.</summary>
        public PenPoint Point { get; }

        /// <summary>The pad event, when <see cref="IsPadEvent"/> is true.</summary>
        public PadEvent Event { get; }

        internal CaptureItem(PenPoint point)
        {
            IsPadEvent = false;
            Point = point;
            Event = default(PadEvent);
        }

        internal CaptureItem(PadEvent padEvent)
        {
            IsPadEvent = true;
            Point = default(PenPoint);
            Event = padEvent;
        }
    }
}
