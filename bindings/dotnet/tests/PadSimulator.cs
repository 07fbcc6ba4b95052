using System;
using System.Diagnostics;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>
    /// The pad the driver beside the tests talks to. On RS232 a padsim process serving a pseudo-terminal, which
    /// writes the driver's configuration beside it; on USB HID the driver there has its simulated pad built in.
    /// </summary>
    internal sealed class PadSimulator : IDisposable
    {
        readonly Process padsim;

        PadSimulator(Process padsim)
        {
            this.padsim = padsim;
        }

        /// <summary>The pad, with padsim's options (on RS232) added to the ones every test uses.</summary>
        internal static PadSimulator Start(string options = "")
        {
            if (TestPlace.Link == PadLink.UsbHid)
            {
                return new PadSimulator(null);
            }
            var start = new ProcessStartInfo(TestPlace.Padsim,
                                             "--serial --baud 115200 --write-config " + TestPlace.DriverDirectory + " " +
                                                 options)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            Process process = Process.Start(start);
            for (string line = process.StandardOutput.ReadLine(); line != null;
                 line = process.StandardOutput.ReadLine())
            {
                if (line.StartsWith("padsim: serving on ", StringComparison.Ordinal))
                {
                    return new PadSimulator(process);
                }
            }
            process.WaitForExit();
            Assert.Fail("padsim ended without serving, status " + process.ExitCode);
            return null;
        }

        public void Dispose()
        {
            if (padsim == null)
            {
                return;
            }
            padsim.Kill();
            padsim.WaitForExit();
            padsim.Dispose();
        }
    }
}
