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

        /// <summary>The failure of function with the driver's result code.</summary>
        public PadException(string function, ResultCode code)
            : base(function + " returned " + (byte)code + ": " + ResultCodeMeanings.Meaning(code))
        {
            Function = function;
            Code = code;
            Meaning = ResultCodeMeanings.Meaning(code);
        }
    }
}
