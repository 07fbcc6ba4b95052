using System;
using System.IO;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>
    /// What a test run is given by its CTest entry: the link, the directory of the driver library (beside the test
    /// assembly, where mono loads it from), padsim and tavro. A missing piece fails the run.
    /// </summary>
    internal static class TestPlace
    {
        internal static PadLink Link => Required("TAVRO_TEST_LINK") == "USBHID" ? PadLink.UsbHid : PadLink.Rs232;

        internal static string LinkName => Required("TAVRO_TEST_LINK");

        internal static string DriverDirectory => Path.GetDirectoryName(typeof(TestPlace).Assembly.Location);

        internal static string DriverPath => Path.Combine(DriverDirectory, "libTavro_OPOS.so");

        internal static string Padsim => ExistingFile("TAVRO_TEST_PADSIM");

        internal static string Tavro => ExistingFile("TAVRO_TEST_TAVRO");

        internal static string Example => Path.Combine(DriverDirectory, "SignatureCapture.exe");

        static string Required(string name)
        {
            string value = Environment.GetEnvironmentVariable(name);
            if (string.IsNullOrEmpty(value))
            {
                Assert.Fail(name + " is not set: run the tests through ctest");
            }
            return value;
        }

        static string ExistingFile(string name)
        {
            string path = Required(name);
            if (!File.Exists(path))
            {
                Assert.Fail(name + " names " + path + ", which does not exist");
            }
            return path;
        }
    }
}
