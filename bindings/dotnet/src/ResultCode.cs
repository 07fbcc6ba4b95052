using System.Collections.Generic;

namespace Tavro
{
    /// <summary>The result codes of the driver's functions.</summary>
    public enum ResultCode : byte
    {
        /// <summary>The link could not be opened, or the pad did not answer.</summary>
        Failure = 0,

        /// <summary>Done.</summary>
        Success = 1,

        /// <summary>The pad refused the command with refusal byte E1.</summary>
        PadRefusedE1 = 99,

        /// <summary>The pad refused the command with refusal byte EC.</summary>
        PadRefusedEC = 100,

        /// <summary>The pad refused the command with refusal byte 6A or EE.</summary>
        PadRefused6AEE = 101,

        /// <summary>The pad refused the command with refusal byte C1 or ED.</summary>
        PadRefusedC1ED = 102,

        /// <summary>The pad refused the command with refusal byte 81.</summary>
        PadRefused81 = 103,

        /// <summary>The pad refused the command with refusal byte E8.</summary>
        PadRefusedE8 = 104,

        /// <summary>The pad refused the command with refusal byte 18.</summary>
        PadRefused18 = 105,

        /// <summary>The pad refused the command with refusal byte 19.</summary>
        PadRefused19 = 106,

        /// <summary>The pad refused the command with refusal byte 03.</summary>
        PadRefused03 = 107,

        /// <summary>The pad refused the command with refusal byte 04.</summary>
        PadRefused04 = 108,

        /// <summary>The pad refused the command with refusal byte 05.</summary>
        PadRefused05 = 109,

        /// <summary>The pad refused the command with refusal byte 0D.</summary>
        PadRefused0D = 110,

        /// <summary>No connection is open.</summary>
        NotOpen = 201,

        /// <summary>A capture is running.</summary>
        CaptureActive = 205,
    }

    internal static class ResultCodeMeanings
    {
        static readonly Dictionary<ResultCode, string> MEANINGS = new Dictionary<ResultCode, string>
        {
            { ResultCode.Failure, "the link could not be opened, or the pad did not answer" },
            { ResultCode.Success, "done" },
            { ResultCode.PadRefusedE1, "the pad refused the command (refusal byte E1)" },
            { ResultCode.PadRefusedEC, "the pad refused the command (refusal byte EC)" },
            { ResultCode.PadRefused6AEE, "the pad refused the command (refusal byte 6A or EE)" },
            { ResultCode.PadRefusedC1ED, "the pad refused the command (refusal byte C1 or ED)" },
            { ResultCode.PadRefused81, "the pad refused the command (refusal byte 81)" },
            { ResultCode.PadRefusedE8, "the pad refused the command (refusal byte E8)" },
            { ResultCode.PadRefused18, "the pad refused the command (refusal byte 18)" },
            { ResultCode.PadRefused19, "the pad refused the command (refusal byte 19)" },
            { ResultCode.PadRefused03, "the pad refused the command (refusal byte 03)" },
            { ResultCode.PadRefused04, "the pad refused the command (refusal byte 04)" },
            { ResultCode.PadRefused05, "the pad refused the command (refusal byte 05)" },
            { ResultCode.PadRefused0D, "the pad refused the command (refusal byte 0D)" },
            { ResultCode.NotOpen, "no connection is open" },
            { ResultCode.CaptureActive, "a capture is running" },
        };

        /// <summary>What a result code means, in words; a code the driver does not document is named by its number.</summary>
        internal static string Meaning(ResultCode code)
        {
            string meaning;
            return MEANINGS.TryGetValue(code, out meaning) ? meaning
                                                           : "result code " + (byte)code + ", not one the driver documents";
        }
    }
}
