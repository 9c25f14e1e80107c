// A host in C#: the declarations of add and clear, then a few calls.
//
// usage: mkdir -p build/examples
//        mcs examples/host.cs -out:build/examples/host.exe
//        LD_LIBRARY_PATH=build/default/bin mono build/examples/host.exe
using System;
using System.Globalization;
using System.Runtime.InteropServices;

static class Quillfen
{
    // "quillfen" is found as libquillfen.so on Linux, Quillfen.dll on Windows.
    [DllImport("quillfen", EntryPoint = "add")]
    public static extern void Add(double x, double y, out double result);

    // The same entry taking the pointer itself, to pass a null one.
    [DllImport("quillfen", EntryPoint = "add")]
    public static extern void Add(double x, double y, IntPtr result);

    [DllImport("quillfen", EntryPoint = "clear")]
    public static extern void Clear();
}

static class Host
{
    static void Main()
    {
        double next;
        Quillfen.Clear();
        Quillfen.Add(0.0, 0.9, out next);
        Print(next); // 7200
        Quillfen.Add(100.0, 0.8, out next);
        Print(next); // 699.99999999999773
        Quillfen.Add(200.0, 0.7, IntPtr.Zero); // recorded; nothing is written
        Quillfen.Add(300.0, 0.6, out next);
        Print(next); // 499.99999999999932
    }

    // 17 significant digits always read back to the same double.
    static void Print(double value)
    {
        Console.WriteLine(value.ToString("G17", CultureInfo.InvariantCulture));
    }
}
