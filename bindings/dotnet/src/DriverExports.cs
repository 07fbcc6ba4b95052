using System;
using System.Runtime.InteropServices;

namespace Tavro
{
    /// <summary>Receives one block of pen data during a capture; data is valid during the call only.</summary>
    internal delegate void PenDataHandler(IntPtr data, int count);

    /// <summary>The driver's exported functions, each returning its result code.</summary>
    internal interface IDriverExports
    {
        ResultCode Open(string interfaceType);
        ResultCode GetVersion(byte[] versionText, out int versionLength);
        ResultCode Close();
        /// <summary>Runs a capture on the calling thread until it ends, handing pen data to handler.</summary>
        ResultCode StartCapture(PenDataHandler handler);
        ResultCode ClearSignature();
        ResultCode ExitCapture();
        ResultCode GetDroppedPenBytes(out uint droppedBytes);
        ResultCode GetLinkState(out int linkState);
        /// <summary>The driver's reason for the export's last failure; "" for none or a driver without reasons.</summary>
        string FailureReason(int exportId);
    }

    internal static class DriverExports
    {
        /// <summary>The name the driver library is loaded by: Tavro_OPOS.dll on Windows, libTavro_OPOS.so on Linux.</summary>
        internal const string LIBRARY = "Tavro_OPOS";

        /// <summary>
        /// The exports as this process must call them: the 32-bit Windows DLL exports __stdcall functions and
        /// calls its capture callback so; everywhere else the platform's one C convention holds.
        /// </summary>
        internal static IDriverExports ForThisProcess()
        {
            return For(RuntimeInformation.IsOSPlatform(OSPlatform.Windows), IntPtr.Size == 4);
        }

        internal static IDriverExports For(bool windows, bool is32Bit)
        {
            if (windows && is32Bit)
            {
                return new StdCallDriverExports();
            }
            return new CdeclDriverExports();
        }
    }
}
