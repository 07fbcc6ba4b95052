using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Threading;

namespace Tavro
{
    /// <summary>
    /// One capture on a thread of its own: the thread sits in the driver's blocking capture function, copies each
    /// block of pen data it is handed, decodes it and gives it to the pad's handlers, and reports how the capture
    /// ended. A handler that throws ends the capture; nothing is thrown back into the driver.
    /// </summary>
    internal sealed class CaptureRun
    {
        readonly IDriverExports driver;
        readonly Action<PenPoint[]> deliverPoints;
        readonly Action<PadEvent> deliverEvent;
        readonly Action<Exception> ended;
        readonly byte[] block = new byte[256];
        readonly Stopwatch clock = new Stopwatch();
        readonly Thread thread;
        // Set once the capture is to end: a run not yet in the driver does not start it.
        volatile bool stopRequested;
        Exception handlerFailure;

        internal CaptureRun(IDriverExports driver, Action<PenPoint[]> deliverPoints, Action<PadEvent> deliverEvent,
                            Action<Exception> ended)
        {
            this.driver = driver;
            this.deliverPoints = deliverPoints;
            this.deliverEvent = deliverEvent;
            this.ended = ended;
            thread = new Thread(Run) { IsBackground = true, Name = "Tavro capture" };
        }

        internal bool OnCaptureThread => Thread.CurrentThread == thread;

        internal void Start()
        {
            thread.Start();
        }

        internal bool StopRequested => stopRequested;

        internal void RequestStop()
        {
            stopRequested = true;
        }

        /// <summary>Waits for the thread to end, telling the driver to end the capture every interval.</summary>
        /// <remarks>
        /// An exit the driver takes before the run has entered its capture function ends nothing, and the capture
        /// would then run on: it is sent again until the thread has ended.
        /// </remarks>
        internal ResultCode ExitAndJoin(TimeSpan interval)
        {
            RequestStop();
            ResultCode result = driver.ExitCapture();
            while (!thread.Join(interval))
            {
                driver.ExitCapture();
            }
            return result;
        }

        internal void Join()
        {
            thread.Join();
        }

        void Run()
        {
            Exception error = null;
            if (!stopRequested)
            {
                clock.Start();
                ResultCode result = driver.StartCapture(OnPenData);
                // A stop or a close may reach the driver before its capture has begun; the run then ends at once.
                error = handlerFailure ?? (stopRequested ? null : EndError(result));
            }
            ended(error);
        }

        // A capture that ends normally returns the code of the pad's reply to the start, 0. The driver's reason for
        // another is read here, on the capture's thread, right after the call returned.
        Exception EndError(ResultCode result)
        {
            bool normalEnd = result == ResultCode.Failure || result == ResultCode.Success;
            return normalEnd ? null
                             : new PadException("Tavro_StartCapture", result,
                                                FailureReasons.Of(driver, "Tavro_StartCapture"));
        }

        void OnPenData(IntPtr data, int count)
        {
            if (handlerFailure != null || count <= 0 || count > block.Length)
            {
                return;
            }
            try
            {
                TimeSpan receivedAt = clock.Elapsed;
                Marshal.Copy(data, block, 0, count);
                if (PenDataDecoder.IsPadEvent(block, count))
                {
                    deliverEvent(new PadEvent(block[1], receivedAt));
                }
                else
                {
                    deliverPoints(PenDataDecoder.DecodePoints(block, count, receivedAt));
                }
            }
            catch (Exception failure)
            {
                handlerFailure = failure;
                driver.ExitCapture();
            }
        }
    }
}
