using System;
using System.Collections.Generic;
using System.Text;

namespace Tavro
{
    /// <summary>The driver's failure reasons: which export a reason belongs to, and its text.</summary>
    internal static class FailureReasons
    {
        /// <summary>Room enough for any reason with its terminating zero (TAVRO_REASON_BUFFER_SIZE).</summary>
        internal const int BUFFER_SIZE = 1024;

        /// <summary>The export ids of Tavro_GetFailureReason (TAVRO_EXPORT_... in tavro_opos.h).</summary>
        static readonly Dictionary<string, int> EXPORT_IDS = new Dictionary<string, int>
        {
            { "Pay_Open", 1 },
            { "Pay_GetVersion", 2 },
            { "Pay_Close", 3 },
            { "Tavro_StartCapture", 4 },
            { "Tavro_ClearSignature", 5 },
            { "Tavro_ExitCapture", 6 },
            { "Tavro_GetDroppedPenBytes", 7 },
            { "Tavro_GetLinkState", 8 },
        };

        /// <summary>The driver's reason for the last failure of the export named function; "" for none.</summary>
        internal static string Of(IDriverExports driver, string function)
        {
            int exportId;
            return EXPORT_IDS.TryGetValue(function, out exportId) ? driver.FailureReason(exportId) : "";
        }

        /// <summary>The UTF-8 text up to the first zero byte.</summary>
        internal static string Text(byte[] reason)
        {
            int length = Array.IndexOf(reason, (byte)0);
            return Encoding.UTF8.GetString(reason, 0, length < 0 ? reason.Length : length);
        }
    }
}
