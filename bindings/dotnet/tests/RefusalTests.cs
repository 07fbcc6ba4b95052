using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>A pad that refuses a command: the refusal comes as PadException with the driver's code.</summary>
    [TestFixture]
    public sealed class RefusalTests
    {
        // The pad's refusal byte, then the result code the driver maps it to.
        [TestCase(0xE1, ResultCode.PadRefusedE1)]
        [TestCase(0x0D, ResultCode.PadRefused0D)]
        [TestCase(0xEE, ResultCode.PadRefused6AEE)]
        [TestCase(0x6A, ResultCode.PadRefused6AEE)]
        public void ARefusalRaisesPadExceptionWithItsCode(int refusal, ResultCode code)
        {
            using (PadSimulator.Refusing("clear", (byte)refusal))
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var refused = Assert.Throws<PadException>(() => pad.Clear());
                Assert.AreEqual(code, refused.Code);
                Assert.AreEqual("Tavro_ClearSignature", refused.Function);
                StringAssert.Contains("the pad refused the command", refused.Meaning);
                StringAssert.Contains("Tavro_ClearSignature returned " + (byte)code, refused.Message);
                // The driver's reason, read right after the call, names the refusal too.
                Assert.AreEqual("pad_refused", refused.ReasonCode);
                StringAssert.StartsWith("pad_refused: ", refused.Reason);
                StringAssert.EndsWith("; " + refused.Reason, refused.Message);
                Assert.AreEqual("TAVRO-SIM 1.0", pad.ReadVersion(), "the pad is not usable after a refusal");
            }
        }

        [Test]
        public void ARefusedExitRaisesPadExceptionAndTheCaptureHasEnded()
        {
            using (PadSimulator.Refusing("exit", 0xE8))
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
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
            using (PadSimulator.Refusing("start", 0xEC))
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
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
    }
}
