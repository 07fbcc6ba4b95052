namespace Tavro
{
    /// <summary>The link a pad is attached by.</summary>
    public enum PadLink
    {
        /// <summary>USB HID: the pad's vendor and product id come from the configuration file.</summary>
        UsbHid,

        /// <summary>RS-232: the port and its line settings come from the configuration file.</summary>
        Rs232,
    }

    internal static class PadLinkNames
    {
        /// <summary>The name the driver knows the link by.</summary>
        internal static string DriverName(PadLink link)
        {
            return link == PadLink.UsbHid ? "USBHID" : "RS232";
        }
    }
}
