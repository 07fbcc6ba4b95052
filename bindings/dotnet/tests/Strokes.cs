using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Text;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>Signatures as lists of strokes, each written as "x,y x,y ...", to compare two captures.</summary>
    internal static class Strokes
    {
        /// <summary>The strokes of the pen points, split at each pen-up; a pen-up with no points before it adds none.</summary>
        internal static List<string> Of(IEnumerable<PenPoint> points)
        {
            var strokes = new List<string>();
            var stroke = new StringBuilder();
            foreach (PenPoint point in points)
            {
                if (point.IsPenDown)
                {
                    stroke.Append(stroke.Length == 0 ? "" : " ").Append(point.X).Append(',').Append(point.Y);
                }
                else if (stroke.Length > 0)
                {
                    strokes.Add(stroke.ToString());
                    stroke.Clear();
                }
            }
            return strokes;
        }

        /// <summary>The strokes tavro capture writes to its JSON file for the same pad, through the same driver.</summary>
        internal static List<string> FromTavroCapture()
        {
            string json = Path.Combine(Path.GetTempPath(), "tavro-dotnet-" + Process.GetCurrentProcess().Id + ".json");
            var start = new ProcessStartInfo(TestPlace.Tavro,
                                             "capture --driver " + TestPlace.DriverPath + " --link " + TestPlace.LinkName +
                                                 " --json " + json + " --idle 1 --seconds 60")
            {
                UseShellExecute = false,
                RedirectStandardError = true,
            };
            using (Process tavro = Process.Start(start))
            {
                string errors = tavro.StandardError.ReadToEnd();
                tavro.WaitForExit();
                Assert.AreEqual(0, tavro.ExitCode, "tavro capture: " + errors);
            }
            string text = File.ReadAllText(json);
            File.Delete(json);
            var strokes = new List<string>();
            foreach (Match stroke in Regex.Matches(text, @"\{""points"": \[(.*?)\], ""pen_up_ms"""))
            {
                var points = new List<string>();
                foreach (Match point in Regex.Matches(stroke.Groups[1].Value, @"\[(\d+), (\d+), [0-9.]+\]"))
                {
                    points.Add(point.Groups[1].Value + "," + point.Groups[2].Value);
                }
                strokes.Add(string.Join(" ", points));
            }
            Assert.That(strokes.Count, Is.GreaterThan(1), "tavro's JSON holds no strokes: " + text);
            return strokes;
        }

        internal static int PointCount(List<string> strokes)
        {
            int count = 0;
            foreach (string stroke in strokes)
            {
                count += stroke.Split(' ').Length;
            }
            return count;
        }
    }
}
