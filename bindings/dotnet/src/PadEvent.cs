using System;

namespace Tavro
{
    /// <summary>An event the pad reported during a capture (over USB HID), such as a key on the pad.</summary>
    public struct PadEvent
    {
        /// <summary>The pad's event byte, as it sent it.</summary>
        public byte Code { get; }

        /// <summary>When the event reached the library, as time since the capture started.</summary>
        public TimeSpan ReceivedAt { get; }

        /// <summary>An event with the pad's event byte code, received at receivedAt.</summary>
        public PadEvent(byte code, TimeSpan receivedAt)
        {
            Code = code;
            ReceivedAt = receivedAt;
        }
    }
}
