using System;
using System.Collections.Generic;
using System.Threading;

namespace Tavro.Tests
{
    /// <summary>What a pad's capture events delivered, for the test's thread to wait on.</summary>
    internal sealed class CaptureRecorder
    {
        internal static readonly TimeSpan WAIT = TimeSpan.FromSeconds(30);

        readonly object gate = new object();
        readonly List<PenPoint> points = new List<PenPoint>();
        int penDownCount;
        int endedCount;
        Exception error;
        Thread handlerThread;

        internal CaptureRecorder(SignaturePad pad)
        {
            pad.PenPointsReceived += (sender, e) => Record(e.Points);
            pad.CaptureEnded += (sender, e) => RecordEnd(e.Error);
        }

        internal List<PenPoint> Points
        {
            get
            {
                lock (gate)
                {
                    return new List<PenPoint>(points);
                }
            }
        }

        internal int EndedCount
        {
            get
            {
                lock (gate)
                {
                    return endedCount;
                }
            }
        }

        internal Exception Error
        {
            get
            {
                lock (gate)
                {
                    return error;
                }
            }
        }

        /// <summary>The thread the last handler ran on.</summary>
        internal Thread HandlerThread
        {
            get
            {
                lock (gate)
                {
                    return handlerThread;
                }
            }
        }

        internal bool WaitForPenDown(int count)
        {
            return WaitFor(() => penDownCount >= count);
        }

        /// <summary>Waits until the points hold count whole strokes, each ended by a pen-up.</summary>
        internal bool WaitForStrokes(int count)
        {
            return WaitFor(() => Strokes.Of(points).Count >= count);
        }

        internal bool WaitForEnd()
        {
            return WaitFor(() => endedCount > 0);
        }

        bool WaitFor(Func<bool> condition)
        {
            DateTime deadline = DateTime.UtcNow + WAIT;
            lock (gate)
            {
                while (!condition())
                {
                    TimeSpan left = deadline - DateTime.UtcNow;
                    if (left <= TimeSpan.Zero)
                    {
                        return false;
                    }
                    Monitor.Wait(gate, left);
                }
                return true;
            }
        }

        void Record(IReadOnlyList<PenPoint> block)
        {
            lock (gate)
            {
                handlerThread = Thread.CurrentThread;
                foreach (PenPoint point in block)
                {
                    points.Add(point);
                    penDownCount += point.IsPenDown ? 1 : 0;
                }
                Monitor.PulseAll(gate);
            }
        }

        void RecordEnd(Exception endError)
        {
            lock (gate)
            {
                handlerThread = Thread.CurrentThread;
                endedCount++;
                error = endError;
                Monitor.PulseAll(gate);
            }
        }
    }
}
