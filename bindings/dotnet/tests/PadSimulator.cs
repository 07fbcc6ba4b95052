using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>
    /// The pad the driver beside the tests talks to. On RS232 a padsim process serving a pseudo-terminal, which
    /// writes the driver's configuration beside it; on USB HID the driver there has its simulated pad built in,
    /// and a pad that refuses is plugged in in its place.
    /// </summary>
    internal sealed class PadSimulator : IDisposable
    {
        // padsim's names of the commands a pad may refuse, and their command bytes.
        static readonly Dictionary<string, byte> COMMANDS = new Dictionary<string, byte>
        {
            { "start", 0x10 },
            { "clear", 0x19 },
            { "exit", 0x1F },
        };

        readonly Process padsim;
        readonly bool replugged;

        [DllImport("Tavro_OPOS")]
        static extern void TestPad_Unplug();

        [DllImport("Tavro_OPOS")]
        static extern void TestPad_Plug(byte command, byte refusal);

        PadSimulator(Process padsim, bool replugged)
        {
            this.padsim = padsim;
            this.replugged = replugged;
        }

        /// <summary>The pad, answering every command.</summary>
        internal static PadSimulator Start()
        {
            return TestPlace.Link == PadLink.UsbHid ? new PadSimulator(null, false) : StartPadsim("");
        }

        /// <summary>A pad that refuses command (start, clear or exit) with the refusal byte.</summary>
        internal static PadSimulator Refusing(string command, byte refusal)
        {
            if (TestPlace.Link == PadLink.UsbHid)
            {
                TestPad_Unplug();
                TestPad_Plug(COMMANDS[command], refusal);
                return new PadSimulator(null, true);
            }
            return StartPadsim("--refuse " + command + "=" + refusal.ToString("X2"));
        }

        static PadSimulator StartPadsim(string options)
        {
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
                    return new PadSimulator(process, false);
                }
            }
            process.WaitForExit();
            Assert.Fail("padsim ended without serving, status " + process.ExitCode);
            return null;
        }

        public void Dispose()
        {
            if (replugged)
            {
                TestPad_Unplug();
                TestPad_Plug(0, 0);
            }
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
