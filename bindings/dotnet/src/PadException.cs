using System;

namespace Tavro
{
    /// <summary>A driver function did not succeed: its result code and what the code means.</summary>
    public class PadException : Exception
    {
        /// <summary>The code as the driver returned it.</summary>
        public ResultCode Code { get; }

        /// <summary>What the code means, in words.</summary>
        public string Meaning { get; }

        /// <summary>The driver function that returned the code.</summary>
        public string Function { get; }

        /// <summary>
        /// The driver's own reason for the failure, "code: sentence", read right after the call; "" when the driver
        /// gives none.
        /// </summary>
        public string Reason { get; }

        /// <summary>
        /// The reason's code, one of the driver's stable words ("config_missing", "port_busy", ...) to choose words
        /// by; "" without a reason.
        /// </summary>
        public string ReasonCode
        {
            get
            {
                int colon = Reason.IndexOf(':');
                return colon < 0 ? Reason : Reason.Substring(0, colon);
            }
        }

        /// <summary>The failure of function with the driver's result code.</summary>
        public PadException(string function, ResultCode code) : this(function, code, "")
        {
        }

        /// <summary>The failure of function with the driver's result code and its reason for it.</summary>
        public PadException(string function, ResultCode code, string reason)
            : base(function + " returned " + (byte)code + ": " + ResultCodeMeanings.Meaning(code) +
                   (string.IsNullOrEmpty(reason) ? "" : "; " + reason))
        {
            Function = function;
            Code = code;
            Meaning = ResultCodeMeanings.Meaning(code);
            Reason = reason ?? "";
        }
    }
}
