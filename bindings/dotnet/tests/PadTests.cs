using System;
using System.Collections.Generic;
using System.Threading;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>The binding over the driver and the simulated pad, on the link TAVRO_TEST_LINK names.</summary>
    [TestFixture]
    public sealed class PadTests
    {
        const string SIMULATOR_VERSION = "TAVRO-SIM 1.0";
        List<string> signature;

        [TestFixtureSetUp]
        public void CaptureTheSignatureWithTavro()
        {
            using (PadSimulator.Start())
            {
                signature = Strokes.FromTavroCapture();
            }
        }

        [Test]
        public void OpensReadsTheVersionAndClears()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                Assert.AreEqual(TestPlace.Link, pad.Link);
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
                pad.Clear();
                Assert.AreEqual(PadLinkState.Up, pad.LinkState);
            }
        }

        [Test]
        public void HandlersReceiveTheSignatureTavroWritesWithCommandsDuringTheCapture()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var recorder = new CaptureRecorder(pad);
                pad.StartCapture();
                Assert.IsTrue(pad.IsCapturing);
                Assert.Throws<InvalidOperationException>(() => pad.StartCapture());
                Assert.IsTrue(recorder.WaitForPenDown(50), "no pen points");
                pad.Clear();
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
                Assert.IsTrue(recorder.WaitForStrokes(signature.Count), "the signature did not arrive whole");
                pad.StopCapture();

                List<PenPoint> points = recorder.Points;
                CollectionAssert.AreEqual(signature, Strokes.Of(points));
                Assert.AreEqual(1, recorder.EndedCount);
                Assert.IsNull(recorder.Error);
                Assert.AreNotEqual(Thread.CurrentThread, recorder.HandlerThread, "handlers ran on the caller's thread");
                for (int i = 1; i < points.Count; i++)
                {
                    Assert.That(points[i].ReceivedAt, Is.GreaterThanOrEqualTo(points[i - 1].ReceivedAt));
                }
                Assert.AreEqual(0u, pad.DroppedPenBytes);
                Assert.IsFalse(pad.IsCapturing);
            }
        }

        [Test]
        public void TheReaderYieldsTheSignatureTavroWrites()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var points = new List<PenPoint>();
                using (CaptureReader reader = pad.StartCaptureReader())
                {
                    var cancellation = new CancellationTokenSource(CaptureRecorder.WAIT);
                    reader.GetAsyncEnumerator(cancellation.Token);
                    while (Strokes.Of(points).Count < signature.Count && reader.MoveNextAsync().GetAwaiter().GetResult())
                    {
                        Assert.IsFalse(reader.Current.IsPadEvent);
                        points.Add(reader.Current.Point);
                    }
                }
                Assert.IsFalse(pad.IsCapturing, "disposing the reader did not stop the capture");
                CollectionAssert.AreEqual(signature, Strokes.Of(points));
            }
        }

        [Test]
        public void TheReaderEndsWhenTheCaptureIsStopped()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            using (CaptureReader reader = pad.StartCaptureReader())
            {
                Assert.IsTrue(reader.MoveNextAsync().GetAwaiter().GetResult());
                pad.StopCapture();
                while (reader.MoveNextAsync().GetAwaiter().GetResult())
                {
                }
                Assert.IsFalse(reader.MoveNextAsync().GetAwaiter().GetResult(), "the end is not kept");
            }
        }

        [Test]
        public void TheReadersTokenCancelsItsWait()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                using (CaptureReader reader = pad.StartCaptureReader())
                {
                    var cancellation = new CancellationTokenSource();
                    reader.GetAsyncEnumerator(cancellation.Token);
                    Assert.IsTrue(reader.MoveNextAsync().GetAwaiter().GetResult());
                    cancellation.Cancel();
                    Assert.That(() => reader.MoveNextAsync().GetAwaiter().GetResult(),
                                Throws.InstanceOf<OperationCanceledException>());
                }
                Assert.IsFalse(pad.IsCapturing);
            }
        }

        [Test]
        public void StopFromAnotherThreadEndsTheCaptureAndAnotherCanStart()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var recorder = new CaptureRecorder(pad);
                for (int capture = 1; capture <= 2; capture++)
                {
                    pad.StartCapture();
                    Assert.IsTrue(recorder.WaitForPenDown(capture * 20), "no pen points in capture " + capture);
                    pad.StopCapture();
                    Assert.AreEqual(capture, recorder.EndedCount, "StopCapture returned before the capture ended");
                    Assert.IsNull(recorder.Error);
                    Assert.IsFalse(pad.IsCapturing);
                }
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
            }
        }

        [Test]
        public void StopRightAfterStartEndsTheCapture()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var recorder = new CaptureRecorder(pad);
                for (int capture = 1; capture <= 5; capture++)
                {
                    pad.StartCapture();
                    pad.StopCapture();
                    Assert.AreEqual(capture, recorder.EndedCount);
                    Assert.IsNull(recorder.Error);
                }
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
            }
        }

        [Test]
        public void StopFromTheHandlerEndsTheCapture()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var recorder = new CaptureRecorder(pad);
                pad.PenPointsReceived += (sender, e) => pad.StopCapture();
                pad.StartCapture();
                Assert.IsTrue(recorder.WaitForEnd(), "the capture did not end");
                Assert.IsNull(recorder.Error);
                Assert.IsFalse(pad.IsCapturing);
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
            }
        }

        [Test]
        public void DisposeDuringTheCaptureEndsItAndFreesThePad()
        {
            using (PadSimulator.Start())
            {
                SignaturePad pad = SignaturePad.Open(TestPlace.Link);
                var recorder = new CaptureRecorder(pad);
                pad.StartCapture();
                Assert.IsTrue(recorder.WaitForPenDown(20), "no pen points");
                pad.Dispose();
                Assert.AreEqual(1, recorder.EndedCount, "Dispose returned before the capture ended");
                Assert.Throws<ObjectDisposedException>(() => pad.ReadVersion());
                using (SignaturePad again = SignaturePad.Open(TestPlace.Link))
                {
                    Assert.AreEqual(SIMULATOR_VERSION, again.ReadVersion());
                }
            }
        }

        [Test]
        public void DisposeRightAfterStartEndsTheCaptureAndFreesThePad()
        {
            using (PadSimulator.Start())
            {
                for (int capture = 1; capture <= 5; capture++)
                {
                    SignaturePad pad = SignaturePad.Open(TestPlace.Link);
                    var recorder = new CaptureRecorder(pad);
                    pad.StartCapture();
                    pad.Dispose();
                    Assert.AreEqual(1, recorder.EndedCount, "Dispose returned before the capture ended");
                    Assert.IsNull(recorder.Error);
                }
                using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
                {
                    Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
                }
            }
        }

        [Test]
        public void DisposeFromTheHandlerEndsTheCaptureAndFreesThePad()
        {
            using (PadSimulator.Start())
            {
                SignaturePad pad = SignaturePad.Open(TestPlace.Link);
                var recorder = new CaptureRecorder(pad);
                pad.PenPointsReceived += (sender, e) => pad.Dispose();
                pad.StartCapture();
                Assert.IsTrue(recorder.WaitForEnd(), "the capture did not end");
                Assert.IsNull(recorder.Error);
                using (SignaturePad again = SignaturePad.Open(TestPlace.Link))
                {
                    Assert.AreEqual(SIMULATOR_VERSION, again.ReadVersion());
                }
            }
        }

        [Test]
        public void AHandlersExceptionEndsTheCaptureAndComesBack()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var recorder = new CaptureRecorder(pad);
                var thrown = new ApplicationException("the handler failed");
                pad.PenPointsReceived += (sender, e) => { throw thrown; };
                pad.StartCapture();
                Assert.IsTrue(recorder.WaitForEnd(), "the capture did not end");
                Assert.AreSame(thrown, recorder.Error);
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
            }
        }

        [Test]
        public void OpeningALinkThePadIsNotOnRaisesTheDriversCode()
        {
            PadLink other = TestPlace.Link == PadLink.UsbHid ? PadLink.Rs232 : PadLink.UsbHid;
            using (PadSimulator.Start())
            {
                var failure = Assert.Throws<PadException>(() => SignaturePad.Open(other));
                Assert.AreEqual(ResultCode.Failure, failure.Code);
                Assert.AreEqual("Pay_Open", failure.Function);
                StringAssert.Contains("the link could not be opened", failure.Message);
                using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
                {
                    Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
                }
            }
        }

        [Test]
        public void ASecondOpenInTheProcessIsRefusedAndTheFirstPadGoesOn()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                Assert.Throws<InvalidOperationException>(() => SignaturePad.Open(TestPlace.Link));
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
            }
        }

        // On x86-64 the two conventions are one, so the 32-bit Windows declarations can be called here: their
        // names, arguments, results and callback, though not their stack clean-up.
        [Test]
        public void TheStdCallDeclarationsWorkWhereTheConventionsAgree()
        {
            Assume.That(IntPtr.Size, Is.EqualTo(8), "a 64-bit process");
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link, DriverExports.For(true, true)))
            {
                Assert.AreEqual(SIMULATOR_VERSION, pad.ReadVersion());
                pad.Clear();
                Assert.AreEqual(PadLinkState.Up, pad.LinkState);
                Assert.AreEqual(0u, pad.DroppedPenBytes);
                var recorder = new CaptureRecorder(pad);
                pad.StartCapture();
                Assert.IsTrue(recorder.WaitForStrokes(1), "no stroke");
                pad.StopCapture();
                Assert.AreEqual(signature[0], Strokes.Of(recorder.Points)[0]);
            }
        }

        [Test]
        public void TheCallbackLivesThroughForcedCollections()
        {
            using (PadSimulator.Start())
            using (SignaturePad pad = SignaturePad.Open(TestPlace.Link))
            {
                var recorder = new CaptureRecorder(pad);
                bool done = false;
                var collector = new Thread(() =>
                {
                    while (!Volatile.Read(ref done))
                    {
                        GC.Collect();
                        GC.WaitForPendingFinalizers();
                    }
                });
                collector.Start();
                try
                {
                    pad.StartCapture();
                    Assert.IsTrue(recorder.WaitForStrokes(signature.Count), "the signature did not arrive whole");
                    pad.StopCapture();
                }
                finally
                {
                    Volatile.Write(ref done, true);
                    collector.Join();
                }
                CollectionAssert.AreEqual(signature, Strokes.Of(recorder.Points));
            }
        }
    }
}
