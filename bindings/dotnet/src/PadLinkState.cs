namespace Tavro
{
    /// <summary>What the driver knows of the link, as <see cref="SignaturePad.LinkState"/> reports it.</summary>
    public enum PadLinkState
    {
        /// <summary>No connection is open.</summary>
        Closed = 0,

        /// <summary>Open, and its last read or exchange worked.</summary>
        Up = 1,

        /// <summary>Open, but its last read or exchange failed: the pad was unplugged or its port went away.</summary>
        Failed = 2,
    }
}
