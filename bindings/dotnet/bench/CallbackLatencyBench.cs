// The latency the .NET binding adds between the driver calling its capture callback and the caller's code
// getting the pen point: to a PenPointsReceived handler, and to a CaptureReader's MoveNextAsync. It runs beside
// a libTavro_OPOS.so that calls the callback 200 times a second and notes when (paced_driver.c).
//   mono CallbackLatencyBench.exe [--seconds N]      (default 10 s for each of the two)
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using Tavro;

static class CallbackLatencyBench
{
    const int CLOCK_MONOTONIC = 1;

    struct Timespec
    {
        public long Seconds;
        public long Nanoseconds;
    }

    [DllImport("libc", EntryPoint = "clock_gettime")]
    static extern int ClockGetTime(int clock, out Timespec now);

    [DllImport("Tavro_OPOS", EntryPoint = "Bench_CallTime")]
    static extern long CallTime(int sequence);

    static long NowNs()
    {
        Timespec now;
        ClockGetTime(CLOCK_MONOTONIC, out now);
        return now.Seconds * 1000000000L + now.Nanoseconds;
    }

    static int Sequence(PenPoint point)
    {
        return point.X | (point.Y << 10);
    }

    static int Main(string[] args)
    {
        int seconds = args.Length == 2 && args[0] == "--seconds" ? int.Parse(args[1]) : 10;
        using (SignaturePad pad = SignaturePad.Open(PadLink.Rs232))
        {
            Report("to a handler", MeasureHandler(pad, seconds));
            Report("to a CaptureReader", MeasureReader(pad, seconds));
        }
        return 0;
    }

    static List<long> MeasureHandler(SignaturePad pad, int seconds)
    {
        var arrivals = new List<KeyValuePair<int, long>>();
        EventHandler<PenPointsEventArgs> handler = (sender, e) =>
        {
            long now = NowNs();
            foreach (PenPoint point in e.Points)
            {
                arrivals.Add(new KeyValuePair<int, long>(Sequence(point), now));
            }
        };
        pad.PenPointsReceived += handler;
        pad.StartCapture();
        Thread.Sleep(TimeSpan.FromSeconds(seconds));
        pad.StopCapture();
        pad.PenPointsReceived -= handler;
        return Latencies(arrivals);
    }

    static List<long> MeasureReader(SignaturePad pad, int seconds)
    {
        var arrivals = new List<KeyValuePair<int, long>>();
        using (CaptureReader reader = pad.StartCaptureReader())
        {
            reader.GetAsyncEnumerator(new CancellationTokenSource(TimeSpan.FromSeconds(seconds)).Token);
            try
            {
                while (reader.MoveNextAsync().GetAwaiter().GetResult())
                {
                    arrivals.Add(new KeyValuePair<int, long>(Sequence(reader.Current.Point), NowNs()));
                }
            }
            catch (OperationCanceledException)
            {
            }
        }
        return Latencies(arrivals);
    }

    static List<long> Latencies(List<KeyValuePair<int, long>> arrivals)
    {
        return arrivals.Select(arrival => arrival.Value - CallTime(arrival.Key)).OrderBy(ns => ns).ToList();
    }

    static void Report(string what, List<long> sorted)
    {
        Func<double, double> percentile = p => sorted[Math.Min(sorted.Count - 1, (int)(p * sorted.Count))] / 1000.0;
        Console.WriteLine("driver's callback {0}: {1} reports at 200/s, median {2:F1} us, p99 {3:F1} us, max {4:F1} us",
                          what, sorted.Count, percentile(0.5), percentile(0.99), sorted[sorted.Count - 1] / 1000.0);
    }
}
