// A host in C#: the declarations of add and clear, then a few calls.
//
// usage: mkdir -p build/examples
//        mcs examples/host.cs -out:build/examples/host.exe
//        LD_LIBRARY_PATH=build/default/bin mono build/examples/host.exe
using System;
using System.Collections.Generic;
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

// Many series, each with a window of its own, on the library's one: each
// series (a tank) keeps its last nine samples, and when the next sample is
// another series', the window is cleared and that series' nine are added
// again, so every result has the bits of the series alone. A key is any
// object but null; two keys are one series when a Dictionary with the
// default comparer finds them the same key ("north" and "North" are two,
// as are 1L << 53 and (1L << 53) + 1), every NaN is one series, and keys of
// two types that print alike (ToString() with the invariant culture), such
// as 1 and "1" or 1 and 1L, are refused with an ArgumentException at the
// first sample that brings the clash. The process has one window: every
// Tanks shares one lock, so their calls never overlap, and nothing else may
// call Quillfen meanwhile.
sealed class Tanks
{
    sealed class Kept
    {
        public readonly double[] X = new double[9], Y = new double[9];
        public int Held, Oldest;
    }

    readonly Dictionary<object, Kept> tanks = new Dictionary<object, Kept>();
    // The first key that printed so, of every text a key printed.
    readonly Dictionary<string, object> printed = new Dictionary<string, object>(StringComparer.Ordinal);
    int samples; // given so far, to name the one that brings a clash
    static readonly object gate = new object();
    static Kept current; // the samples the library's window holds

    // Adds the sample to the tank and returns the interval.
    public double Add(object tank, double x, double y)
    {
        tank = SeriesKey(tank);
        lock (gate)
        {
            Kept kept;
            if (!tanks.TryGetValue(tank, out kept))
            {
                Check(tank);
                tanks.Add(tank, kept = new Kept());
            }
            if (kept != current)
            {
                Quillfen.Clear();
                for (int i = 0; i < kept.Held; ++i)
                {
                    int slot = (kept.Oldest + i) % 9;
                    Quillfen.Add(kept.X[slot], kept.Y[slot], IntPtr.Zero);
                }
                current = kept;
            }
            double result;
            Quillfen.Add(x, y, out result);
            if (kept.Held < 9)
            {
                kept.X[kept.Held] = x;
                kept.Y[kept.Held] = y;
                ++kept.Held;
            }
            else
            {
                kept.X[kept.Oldest] = x;
                kept.Y[kept.Oldest] = y;
                kept.Oldest = (kept.Oldest + 1) % 9;
            }
            ++samples;
            return result;
        }
    }

    // Forgets the tank; its next sample starts a new series.
    public void Clear(object tank)
    {
        tank = SeriesKey(tank);
        lock (gate)
            tanks.Remove(tank);
    }

    // Every NaN, float or double, as the one key double.NaN.
    static object SeriesKey(object tank)
    {
        if (tank == null)
            throw new ArgumentNullException("tank");
        if ((tank is double && double.IsNaN((double)tank)) || (tank is float && float.IsNaN((float)tank)))
            return double.NaN;
        return tank;
    }

    // A key new to the dictionary must not print as one of another type.
    void Check(object tank)
    {
        var formattable = tank as IFormattable;
        string text = formattable != null ? formattable.ToString(null, CultureInfo.InvariantCulture) : tank.ToString();
        object other;
        if (!printed.TryGetValue(text, out other))
            printed.Add(text, tank);
        else if (other.GetType() != tank.GetType())
            throw new ArgumentException("series keys " + Show(other, text) + " (" + other.GetType().Name + ") and " +
                                        Show(tank, text) + " (" + tank.GetType().Name + ") print alike; at sample " +
                                        samples);
    }

    static string Show(object key, string text)
    {
        return key is string ? "\"" + text + "\"" : text;
    }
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

        // Two tanks, their samples interleaved: each gets its own series' results.
        var tanks = new Tanks();
        Print(tanks.Add("north", 0.0, 0.9)); // 7200
        Print(tanks.Add("south", 0.0, 0.3)); // 1800
        Print(tanks.Add("north", 100.0, 0.8)); // 699.99999999999773
        Print(tanks.Add("south", 10.0, 0.29)); // 190.00000000000068
    }

    // 17 significant digits always read back to the same double.
    static void Print(double value)
    {
        Console.WriteLine(value.ToString("G17", CultureInfo.InvariantCulture));
    }
}
