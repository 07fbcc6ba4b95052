using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace Tavro.Tests
{
    /// <summary>The binding's own logic, without a driver: decoding, result codes, the calling convention.</summary>
    [TestFixture]
    [Category("Unit")]
    public sealed class BindingUnitTests
    {
        static readonly TimeSpan AT = TimeSpan.FromMilliseconds(7);

        // A report's bytes, then its point: x, y and pen down, or pen up.
        [TestCase(new byte[] { 0x90, 0x2D, 0x15, 0x40, 0x00 }, "(661, 704)")]
        [TestCase(new byte[] { 0x90, 0x1A, 0x05, 0x33, 0x00 }, "(389, 307)")]
        [TestCase(new byte[] { 0x90, 0x3F, 0x7F, 0x7F, 0x00 }, "(1023, 1023)")]
        [TestCase(new byte[] { 0x90, 0xFF, 0xFF, 0xFF, 0xFF }, "(1023, 1023)")]
        [TestCase(new byte[] { 0x90, 0xC0, 0x80, 0x80, 0xA5 }, "(0, 0)")]
        [TestCase(new byte[] { 0x80, 0x00, 0x00, 0x00, 0x00 }, "pen up")]
        [TestCase(new byte[] { 0x80, 0xFF, 0xFF, 0xFF, 0xFF }, "pen up")]
        [TestCase(new byte[] { 0x8C, 0x2D, 0x15, 0x40, 0x00 }, "")]
        [TestCase(new byte[] { 0x90, 0x2D, 0x15, 0x40, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04 }, "(661, 704) pen up")]
        [TestCase(new byte[] { 0x90, 0x2D, 0x15, 0x40, 0x00, 0x90, 0x2D, 0x15 }, "(661, 704)")]
        public void ReportsDecodeToPoints(byte[] reports, string points)
        {
            PenPoint[] decoded = PenDataDecoder.DecodePoints(reports, reports.Length, AT);
            Assert.AreEqual(points, string.Join(" ", decoded.Select(point => point.ToString())));
            Assert.IsTrue(decoded.All(point => point.ReceivedAt == AT));
            Assert.IsTrue(decoded.All(point => point.IsPenDown ? point.X >= 0 : point.X == -1 && point.Y == -1));
        }

        [TestCase(new byte[] { 0x7A, 0x01 }, true)]
        [TestCase(new byte[] { 0x7A, 0xFF }, true)]
        [TestCase(new byte[] { 0x90, 0x01 }, false)]
        [TestCase(new byte[] { 0x7A, 0x01, 0x00, 0x00, 0x00 }, false)]
        public void TwoBytesFrom0x7AAreAPadEvent(byte[] data, bool padEvent)
        {
            Assert.AreEqual(padEvent, PenDataDecoder.IsPadEvent(data, data.Length));
        }

        [Test]
        public void EveryDocumentedCodeHasItsMeaning()
        {
            foreach (ResultCode code in Enum.GetValues(typeof(ResultCode)))
            {
                StringAssert.DoesNotContain("not one the driver documents", ResultCodeMeanings.Meaning(code));
            }
            StringAssert.Contains("result code 42", ResultCodeMeanings.Meaning((ResultCode)42));
            var failure = new PadException("Tavro_ClearSignature", ResultCode.PadRefusedE1);
            Assert.AreEqual("Tavro_ClearSignature returned 99: the pad refused the command (refusal byte E1)",
                            failure.Message);
        }

        // Where the process runs, then the calling convention of the driver's functions and its capture callback.
        [TestCase(true, true, CallingConvention.StdCall)]
        [TestCase(true, false, CallingConvention.Cdecl)]
        [TestCase(false, true, CallingConvention.Cdecl)]
        [TestCase(false, false, CallingConvention.Cdecl)]
        public void TheExportsAreCalledWithThePlatformsConvention(bool windows, bool is32Bit,
                                                                  CallingConvention convention)
        {
            Type exports = DriverExports.For(windows, is32Bit).GetType();
            MethodInfo[] imports = exports.GetMethods(BindingFlags.NonPublic | BindingFlags.Static)
                                       .Where(method => (method.Attributes & MethodAttributes.PinvokeImpl) != 0)
                                       .ToArray();
            CollectionAssert.AreEquivalent(new[] { "Pay_Open", "Pay_GetVersion", "Pay_Close", "Tavro_StartCapture",
                                                   "Tavro_ClearSignature", "Tavro_ExitCapture",
                                                   "Tavro_GetDroppedPenBytes", "Tavro_GetLinkState",
                                                   "Tavro_GetFailureReason" },
                                           imports.Select(method => method.Name));
            foreach (MethodInfo import in imports)
            {
                var dllImport = (DllImportAttribute)import.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
                Assert.AreEqual(convention, dllImport.CallingConvention, import.Name);
                Assert.AreEqual("Tavro_OPOS", dllImport.Value, import.Name);
                Assert.IsTrue(dllImport.ExactSpelling, import.Name);
            }
            Type callback = exports.GetNestedType("CaptureCallback", BindingFlags.NonPublic);
            var pointer = (UnmanagedFunctionPointerAttribute)callback
                              .GetCustomAttributes(typeof(UnmanagedFunctionPointerAttribute), false).Single();
            Assert.AreEqual(convention, pointer.CallingConvention);
            Assert.AreEqual(callback, exports.GetMethod("Tavro_StartCapture", BindingFlags.NonPublic | BindingFlags.Static)
                                          .GetParameters()[0].ParameterType);
        }
    }
}
