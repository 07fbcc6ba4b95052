using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>What only the simulated HID pad built into the test's driver can be made to do: send a pad event.</summary>
    [TestFixture]
    [Category("USBHID")]
    public sealed class HidPadTests
    {
        [DllImport("Tavro_OPOS")]
        static extern void TestPad_SendEvent(byte padEvent);

        [Test]
        public void APadEventReachesItsHandlerAndTheReaderBetweenThePoints()
        {
            using (SignaturePad pad = SignaturePad.Open(PadLink.UsbHid))
            {
                var recorder = new CaptureRecorder(pad);
                var received = new ManualResetEventSlim();
                byte code = 0;
                pad.PadEventReceived += (sender, e) =>
                {
                    code = e.Event.Code;
                    received.Set();
                };
                using (CaptureReader reader = pad.StartCaptureReader())
                {
                    Assert.IsTrue(recorder.WaitForPenDown(10), "no pen points");
                    TestPad_SendEvent(0x33);
                    Assert.IsTrue(received.Wait(CaptureRecorder.WAIT), "no pad event");
                    Assert.AreEqual(0x33, code);
                    while (!reader.Current.IsPadEvent && reader.MoveNextAsync().GetAwaiter().GetResult())
                    {
                    }
                    Assert.AreEqual(0x33, reader.Current.Event.Code);
                    Assert.IsTrue(reader.MoveNextAsync().GetAwaiter().GetResult(), "the points stopped");
                    Assert.IsFalse(reader.Current.IsPadEvent);
                }
            }
        }
    }
}
