using System.Diagnostics;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>What only the serial link shows: a pad another process holds.</summary>
    [TestFixture]
    [Category("RS232")]
    public sealed class SerialPadTests
    {
        [Test]
        public void AnotherProcessFindsThePadBusyUntilItIsClosed()
        {
            using (PadSimulator.Start())
            {
                using (SignaturePad pad = SignaturePad.Open(PadLink.Rs232))
                {
                    string busy;
                    Assert.AreNotEqual(0, RunExample(out busy), "the example opened a pad that is held: " + busy);
                    StringAssert.Contains("Pay_Open returned 0", busy);
                    Assert.AreEqual("TAVRO-SIM 1.0", pad.ReadVersion());
                }
                string output;
                Assert.AreEqual(0, RunExample(out output), output);
                StringAssert.Contains("TAVRO-SIM 1.0", output);
            }
        }

        static int RunExample(out string output)
        {
            var start = new ProcessStartInfo("mono", TestPlace.Example + " --link RS232 --version")
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            using (Process example = Process.Start(start))
            {
                output = example.StandardOutput.ReadToEnd() + example.StandardError.ReadToEnd();
                example.WaitForExit();
                return example.ExitCode;
            }
        }
    }
}
