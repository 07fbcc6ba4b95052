using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Tavro
{
    /// <summary>
    /// The points and events of one capture as an asynchronous stream, in the shape of IAsyncEnumerable's
    /// enumerator, so that C# 8's <c>await foreach (CaptureItem item in reader)</c> takes it:
    /// <see cref="MoveNextAsync"/> completes with true and the next item in <see cref="Current"/>, with false once
    /// the capture has ended and everything is read, or throws what ended the capture (a refusal of the pad, an
    /// exception of another handler). The items queue up in the reader until they are read. Disposing it stops
    /// the capture.
    /// </summary>
    public sealed class CaptureReader : IDisposable
    {
        readonly SignaturePad pad;
        readonly Queue<CaptureItem> items = new Queue<CaptureItem>();
        // Counts the queued items, and one more once the capture has ended.
        readonly SemaphoreSlim available = new SemaphoreSlim(0);
        bool ended;
        Exception endError;
        CancellationToken cancellation;

        internal CaptureReader(SignaturePad pad)
        {
            this.pad = pad;
            pad.AddHandlers(OnPoints, OnPadEvent, OnEnded);
        }

        /// <summary>The item the last successful <see cref="MoveNextAsync"/> read.</summary>
        public CaptureItem Current { get; private set; }

        /// <summary>This reader, its waits cancelled by cancellation (for <c>await foreach</c>).</summary>
        public CaptureReader GetAsyncEnumerator(CancellationToken cancellation = default(CancellationToken))
        {
            this.cancellation = cancellation;
            return this;
        }

        /// <summary>Waits for the next item; false once the capture has ended and every item has been read.</summary>
        public async Task<bool> MoveNextAsync()
        {
            await available.WaitAsync(cancellation).ConfigureAwait(false);
            lock (items)
            {
                if (items.Count > 0)
                {
                    Current = items.Dequeue();
                    return true;
                }
            }
            // The end stays signalled for every later call.
            available.Release();
            if (endError != null)
            {
                throw endError;
            }
            return false;
        }

        /// <summary>Stops the capture and stops reading it.</summary>
        public void Dispose()
        {
            pad.StopCapture();
            pad.RemoveHandlers(OnPoints, OnPadEvent, OnEnded);
        }

        /// <summary>As <see cref="Dispose"/>, for <c>await foreach</c>.</summary>
        public Task DisposeAsync()
        {
            return Task.Run(() => Dispose());
        }

        void OnPoints(object sender, PenPointsEventArgs e)
        {
            lock (items)
            {
                foreach (PenPoint point in e.Points)
                {
                    items.Enqueue(new CaptureItem(point));
                }
            }
            if (e.Points.Count > 0)
            {
                available.Release(e.Points.Count);
            }
        }

        void OnPadEvent(object sender, PadEventEventArgs e)
        {
            lock (items)
            {
                items.Enqueue(new CaptureItem(e.Event));
            }
            available.Release();
        }

        void OnEnded(object sender, CaptureEndedEventArgs e)
        {
            lock (items)
            {
                if (ended)
                {
                    return;
                }
                ended = true;
                endError = e.Error;
            }
            available.Release();
        }
    }
}
