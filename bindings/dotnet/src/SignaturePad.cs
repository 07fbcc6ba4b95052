using System;
using System.Text;
using System.Threading;

namespace Tavro
{
    /// <summary>
    /// A signature pad opened through the driver: its version, clearing it, and captures that run on a thread
    /// of this library. Dispose ends a running capture and closes the pad.
    /// </summary>
    /// <remarks>
    /// The driver serves one pad a process, so one <see cref="SignaturePad"/> at a time may be open. Any thread may
    /// call any method, also while a capture runs.
    ///
    /// The capture's events are raised on the capture thread, one at a time and in the order the pad sent its
    /// data. A handler should return quickly (the driver drops pen data when it falls some two seconds behind;
    /// see <see cref="DroppedPenBytes"/>) and must not touch a user interface directly: hand the data to the UI
    /// thread, e.g. with <c>SynchronizationContext.Post</c> of a context taken on the UI thread,
    /// <c>Control.BeginInvoke</c> (Windows Forms) or <c>Dispatcher.BeginInvoke</c> (WPF). A handler may call
    /// <see cref="StopCapture"/> and <see cref="Dispose"/>. An exception a handler throws ends the capture and
    /// comes back as <see cref="CaptureEndedEventArgs.Error"/>.
    /// </remarks>
    public sealed class SignaturePad : IDisposable
    {
        const int VERSION_BUFFER_SIZE = 505;
        // How often a stop tells the driver again to end a capture that has not ended yet.
        static readonly TimeSpan EXIT_INTERVAL = TimeSpan.FromMilliseconds(500);
        static readonly object OPEN_LOCK = new object();
        static SignaturePad openPad;

        readonly IDriverExports driver;
        readonly object stateLock = new object();
        CaptureRun capture;
        bool disposed;
        bool closeWhenCaptureEnds;

        /// <summary>Pen points as they arrive, on the capture thread.</summary>
        public event EventHandler<PenPointsEventArgs> PenPointsReceived;

        /// <summary>Events of the pad (keys on a USB HID pad) as they arrive, on the capture thread.</summary>
        public event EventHandler<PadEventEventArgs> PadEventReceived;

        /// <summary>
        /// Raised on the capture thread once a capture has ended and delivered its last data. An exception from
        /// its handler is not caught: it ends the program, as on any thread.
        /// </summary>
        public event EventHandler<CaptureEndedEventArgs> CaptureEnded;

        /// <summary>The link the pad was opened on.</summary>
        public PadLink Link { get; }

        SignaturePad(IDriverExports driver, PadLink link)
        {
            this.driver = driver;
            Link = link;
        }

        /// <summary>
        /// Opens the pad on link, with the settings of the driver's configuration file, and proves it by reading
        /// its version. Throws <see cref="PadException"/> when the driver cannot, and InvalidOperationException
        /// while another <see cref="SignaturePad"/> of this process is open.
        /// </summary>
        public static SignaturePad Open(PadLink link)
        {
            return Open(link, DriverExports.ForThisProcess());
        }

        /// <summary>Opens the pad through the given declarations of the exports.</summary>
        internal static SignaturePad Open(PadLink link, IDriverExports driver)
        {
            lock (OPEN_LOCK)
            {
                if (openPad != null)
                {
                    throw new InvalidOperationException(
                        "a signature pad is open in this process already: the driver serves one at a time");
                }
                Check(driver, "Pay_Open", driver.Open(PadLinkNames.DriverName(link)));
                openPad = new SignaturePad(driver, link);
                return openPad;
            }
        }

        /// <summary>The pad's version text, each byte as one character (ISO 8859-1).</summary>
        public string ReadVersion()
        {
            ThrowIfDisposed();
            var text = new byte[VERSION_BUFFER_SIZE];
            int length;
            Check(driver, "Pay_GetVersion", driver.GetVersion(text, out length));
            return Encoding.GetEncoding(28591).GetString(text, 0, Math.Min(Math.Max(length, 0), text.Length));
        }

        /// <summary>Clears the signature shown on the pad.</summary>
        public void Clear()
        {
            ThrowIfDisposed();
            Check(driver, "Tavro_ClearSignature", driver.ClearSignature());
        }

        /// <summary>How many bytes of pen data the driver has dropped since it was loaded, as handlers lagged.</summary>
        public uint DroppedPenBytes
        {
            get
            {
                uint dropped;
                Check(driver, "Tavro_GetDroppedPenBytes", driver.GetDroppedPenBytes(out dropped));
                return dropped;
            }
        }

        /// <summary>Whether the link still works; cheap, and safe to poll during a capture.</summary>
        public PadLinkState LinkState
        {
            get
            {
                int state;
                Check(driver, "Tavro_GetLinkState", driver.GetLinkState(out state));
                return (PadLinkState)state;
            }
        }

        /// <summary>True from <see cref="StartCapture"/> until the capture has ended.</summary>
        public bool IsCapturing
        {
            get
            {
                lock (stateLock)
                {
                    return capture != null;
                }
            }
        }

        /// <summary>
        /// Starts a capture on a thread of this library and returns at once; the pen data comes through the events.
        /// A refusal of the pad to start comes as <see cref="CaptureEnded"/> with a <see cref="PadException"/>.
        /// Throws InvalidOperationException while a capture runs.
        /// </summary>
        public void StartCapture()
        {
            lock (stateLock)
            {
                ThrowIfDisposed();
                if (capture != null)
                {
                    throw new InvalidOperationException("a capture is running already");
                }
                capture = new CaptureRun(driver, RaisePoints, RaisePadEvent, OnCaptureEnded);
                capture.Start();
            }
        }

        /// <summary>
        /// Starts a capture and returns a reader of its points and events, for <c>await foreach</c> (C# 8 and later)
        /// or its MoveNextAsync loop. Disposing the reader stops the capture.
        /// </summary>
        public CaptureReader StartCaptureReader()
        {
            var reader = new CaptureReader(this);
            StartCapture();
            return reader;
        }

        /// <summary>
        /// Tells the pad to stop capturing and, unless called from a handler on the capture thread, waits until the
        /// capture has delivered its last data. Does nothing when no capture runs. Throws <see cref="PadException"/>
        /// when the pad refused the exit; the capture has ended all the same.
        /// </summary>
        public void StopCapture()
        {
            CaptureRun run;
            lock (stateLock)
            {
                run = capture;
            }
            if (run == null)
            {
                return;
            }
            if (run.OnCaptureThread)
            {
                StopFromCaptureThread(run);
                return;
            }
            Check(driver, "Tavro_ExitCapture", run.ExitAndJoin(EXIT_INTERVAL));
        }

        // A handler cannot wait for the capture it runs in: it tells the driver once, and the capture ends after
        // the handler has returned.
        void StopFromCaptureThread(CaptureRun run)
        {
            if (run.StopRequested)
            {
                return;
            }
            run.RequestStop();
            Check(driver, "Tavro_ExitCapture", driver.ExitCapture());
        }

        /// <summary>
        /// Ends a running capture and closes the pad. From a handler on the capture thread, the capture is told to
        /// end and the pad is closed once it has.
        /// </summary>
        public void Dispose()
        {
            CaptureRun run;
            lock (stateLock)
            {
                if (disposed)
                {
                    return;
                }
                disposed = true;
                run = capture;
                closeWhenCaptureEnds = run != null && run.OnCaptureThread;
            }
            if (closeWhenCaptureEnds)
            {
                run.RequestStop();
                driver.ExitCapture();
                return;
            }
            if (run != null)
            {
                run.RequestStop();
            }
            driver.Close();
            if (run != null)
            {
                run.Join();
            }
            ReleaseProcessSlot();
        }

        internal void AddHandlers(EventHandler<PenPointsEventArgs> points, EventHandler<PadEventEventArgs> padEvent,
                                  EventHandler<CaptureEndedEventArgs> ended)
        {
            PenPointsReceived += points;
            PadEventReceived += padEvent;
            CaptureEnded += ended;
        }

        internal void RemoveHandlers(EventHandler<PenPointsEventArgs> points, EventHandler<PadEventEventArgs> padEvent,
                                     EventHandler<CaptureEndedEventArgs> ended)
        {
            PenPointsReceived -= points;
            PadEventReceived -= padEvent;
            CaptureEnded -= ended;
        }

        void RaisePoints(PenPoint[] points)
        {
            PenPointsReceived?.Invoke(this, new PenPointsEventArgs(points));
        }

        void RaisePadEvent(PadEvent padEvent)
        {
            PadEventReceived?.Invoke(this, new PadEventEventArgs(padEvent));
        }

        // On the capture thread, after the driver's capture function has returned.
        void OnCaptureEnded(Exception error)
        {
            bool close;
            lock (stateLock)
            {
                capture = null;
                close = closeWhenCaptureEnds;
            }
            if (close)
            {
                driver.Close();
                ReleaseProcessSlot();
            }
            CaptureEnded?.Invoke(this, new CaptureEndedEventArgs(error));
        }

        void ReleaseProcessSlot()
        {
            lock (OPEN_LOCK)
            {
                if (openPad == this)
                {
                    openPad = null;
                }
            }
        }

        void ThrowIfDisposed()
        {
            if (disposed)
            {
                throw new ObjectDisposedException(nameof(SignaturePad));
            }
        }

        // The driver's reason is read right after the failed call.
        static void Check(IDriverExports driver, string function, ResultCode result)
        {
            if (result != ResultCode.Success)
            {
                throw new PadException(function, result, FailureReasons.Of(driver, function));
            }
        }
    }
}
