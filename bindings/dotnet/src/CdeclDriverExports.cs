using System;
using System.Runtime.InteropServices;

namespace Tavro
{
    /// <summary>The exports where the platform has one C calling convention (Linux, 64-bit Windows).</summary>
    internal sealed class CdeclDriverExports : IDriverExports
    {
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        delegate void CaptureCallback(IntPtr data, int count, int userValue);

        // The callback made for a capture's handler lives in a local of StartCapture, which Tavro_StartCapture
        // blocks for the whole capture; GC.KeepAlive after the call keeps the collector from taking it sooner.
        public ResultCode StartCapture(PenDataHandler handler)
        {
            CaptureCallback callback = (data, count, userValue) => handler(data, count);
            ResultCode result = Tavro_StartCapture(callback, 0);
            GC.KeepAlive(callback);
            return result;
        }

        public ResultCode Open(string interfaceType)
        {
            return Pay_Open("", interfaceType);
        }

        public ResultCode GetVersion(byte[] versionText, out int versionLength)
        {
            return Pay_GetVersion(versionText, out versionLength);
        }

        public ResultCode Close()
        {
            return Pay_Close();
        }

        public ResultCode ClearSignature()
        {
            return Tavro_ClearSignature();
        }

        public ResultCode ExitCapture()
        {
            return Tavro_ExitCapture();
        }

        public ResultCode GetDroppedPenBytes(out uint droppedBytes)
        {
            return Tavro_GetDroppedPenBytes(out droppedBytes);
        }

        public ResultCode GetLinkState(out int linkState)
        {
            return Tavro_GetLinkState(out linkState);
        }

        public string FailureReason(int exportId)
        {
            byte[] reason = new byte[FailureReasons.BUFFER_SIZE];
            try
            {
                int length;
                return Tavro_GetFailureReason(exportId, reason, reason.Length, out length) == ResultCode.Success
                    ? FailureReasons.Text(reason)
                    : "";
            }
            catch (EntryPointNotFoundException)
            {
                return "";
            }
        }

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Pay_Open([MarshalAs(UnmanagedType.LPStr)] string reservedText,
                                          [MarshalAs(UnmanagedType.LPStr)] string interfaceType);

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Pay_GetVersion([Out] byte[] versionText, out int versionLength);

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Pay_Close();

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Tavro_StartCapture(CaptureCallback callback, int userValue);

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Tavro_ClearSignature();

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Tavro_ExitCapture();

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Tavro_GetDroppedPenBytes(out uint droppedBytes);

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Tavro_GetLinkState(out int linkState);

        [DllImport(DriverExports.LIBRARY, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern ResultCode Tavro_GetFailureReason(int exportId, [Out] byte[] reason, int reasonSize,
                                                        out int reasonLength);
    }
}
