using System.Diagnostics;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>What only padsim's serial pad can be made to do: refuse commands, and be held by another process.</summary>
    [TestFixture]
    [Category("RS232")]
    public sealed class SerialPadTests
    {
        [TestCase("clear=E1", ResultCode.PadRefusedE1)]
        [TestCase("clear=0D", ResultCode.PadRefused0D)]
        [TestCase("clear=EE", ResultCode.PadRefused6AEE)]
        public void ARefusalRaisesPadExceptionWithItsCode(string refusal, ResultCode code)
        {
            using (PadSimulator.Start("--refuse " + refusal))
            using (SignaturePad pad = SignaturePad.Open(PadLink.Rs232))
            {
                var refused = Assert.Throws<PadException>(() => pad.Clear());
                Assert.AreEqual(code, refused.Code);
                Assert.AreEqual("Tavro_ClearSignature", refused.Function);
                StringAssert.Contains("the pad refused the command", refused.Meaning);
                StringAssert.Contains("Tavro_ClearSignature returned " + (byte)code, refused.Message);
                Assert.AreEqual("TAVRO-SIM 1.0", pad.ReadVersion(), "the pad is not usable after a refusal");
            }
        }

        [Test]
        public void ARefusedExitRaisesPadExceptionAndTheCaptureHasEnded()
        {
            using (PadSimulator.Start("--refuse exit=E8"))
            using (SignaturePad pad = SignaturePad.Open(PadLink.Rs232))
            {
                var recorder = new CaptureRecorder(pad);
                pad.StartCapture();
                Assert.IsTrue(recorder.WaitForPenDown(1), "no pen points");
                var refused = Assert.Throws<PadException>(() => pad.StopCapture());
                Assert.AreEqual(ResultCode.PadRefusedE8, refused.Code);
                Assert.AreEqual("Tavro_ExitCapture", refused.Function);
                Assert.AreEqual(1, recorder.EndedCount);
                Assert.IsFalse(pad.IsCapturing);
            }
        }

        [Test]
        public void ARefusedStartEndsTheCaptureWithPadException()
        {
            using (PadSimulator.Start("--refuse start=EC"))
            using (SignaturePad pad = SignaturePad.Open(PadLink.Rs232))
            {
                var recorder = new CaptureRecorder(pad);
                using (CaptureReader reader = pad.StartCaptureReader())
                {
                    var thrown = Assert.Throws<PadException>(() => reader.MoveNextAsync().GetAwaiter().GetResult());
                    Assert.AreEqual(ResultCode.PadRefusedEC, thrown.Code);
                    Assert.AreEqual("Tavro_StartCapture", thrown.Function);
                }
                Assert.IsTrue(recorder.WaitForEnd());
                Assert.AreEqual(ResultCode.PadRefusedEC, ((PadException)recorder.Error).Code);
                Assert.IsFalse(pad.IsCapturing);
            }
        }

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
