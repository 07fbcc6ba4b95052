// Captures a signature through Tavro.SignaturePad and prints its strokes.
//   mono SignatureCapture.exe [--link RS232|USBHID] [--seconds N] [--version]
// The driver library (libTavro_OPOS.so, Tavro_OPOS.dll) and its configuration file lie beside the program.
using System;
using System.Threading;
using Tavro;

static class SignatureCapture
{
    static int Main(string[] args)
    {
        PadLink link = PadLink.Rs232;
        int seconds = 10;
        bool versionOnly = false;
        for (int i = 0; i < args.Length; i++)
        {
            if (args[i] == "--link" && i + 1 < args.Length)
            {
                link = args[++i] == "USBHID" ? PadLink.UsbHid : PadLink.Rs232;
            }
            else if (args[i] == "--seconds" && i + 1 < args.Length && int.TryParse(args[i + 1], out seconds))
            {
                i++;
            }
            else if (args[i] == "--version")
            {
                versionOnly = true;
            }
            else
            {
                Console.Error.WriteLine("usage: SignatureCapture.exe [--link RS232|USBHID] [--seconds N] [--version]");
                return 2;
            }
        }
        try
        {
            Capture(link, seconds, versionOnly);
            return 0;
        }
        catch (PadException failure)
        {
            Console.Error.WriteLine("SignatureCapture: " + failure.Message);
            return 1;
        }
    }

    static void Capture(PadLink link, int seconds, bool versionOnly)
    {
        using (SignaturePad pad = SignaturePad.Open(link))
        {
            Console.WriteLine("pad: " + pad.ReadVersion());
            if (versionOnly)
            {
                return;
            }
            pad.Clear();
            int strokes = 0;
            int points = 0;
            // The handlers run on the capture thread; a UI program would post to its UI thread here.
            pad.PenPointsReceived += (sender, e) =>
            {
                foreach (PenPoint point in e.Points)
                {
                    if (point.IsPenDown)
                    {
                        points++;
                    }
                    else if (points > 0)
                    {
                        Console.WriteLine("stroke " + ++strokes + ": " + points + " points");
                        points = 0;
                    }
                }
            };
            pad.CaptureEnded += (sender, e) => Console.WriteLine(e.Error == null ? "capture ended" : "capture failed: " + e.Error.Message);
            Console.WriteLine("sign on the pad; the capture ends after " + seconds + " s");
            pad.StartCapture();
            Thread.Sleep(TimeSpan.FromSeconds(seconds));
            pad.StopCapture();
            Console.WriteLine(strokes + " strokes, " + pad.DroppedPenBytes + " bytes of pen data dropped");
        }
    }
}
