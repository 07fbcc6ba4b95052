using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Tavro.SignaturePad")]
[assembly: AssemblyDescription("The Tavro signature pad from .NET, over the Tavro_OPOS driver")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: InternalsVisibleTo("Tavro.SignaturePad.Tests")]
