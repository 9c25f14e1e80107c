// Replays the shared vector table through the declarations of
// examples/host.cs, which is compiled into the same program: the calls under
// test are the example's own. Every result must have the table's bits, and
// so must each series' results when the series are interleaved through the
// example's Tanks in the shared orders, each series a tank; and Tanks holds
// the rule of what is one series.
//
// usage: mono replay_vectors.exe VECTORS_TEXT INTERLEAVED_TEXT   (libquillfen.so on the loader's path)
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;

static class ReplayVectors
{
    // The table holds the 64 bits of each double as 16 hex digits, so no
    // decimal conversion stands between it and the comparison.
    static double FromBits(string hex)
    {
        return BitConverter.Int64BitsToDouble(long.Parse(hex, NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture));
    }

    static string BitsOf(double value)
    {
        return BitConverter.DoubleToInt64Bits(value).ToString("x16", CultureInfo.InvariantCulture);
    }

    static bool IsBits(string field)
    {
        if (field.Length != 16)
            return false;
        foreach (char c in field)
            if (!Uri.IsHexDigit(c) || char.IsUpper(c))
                return false;
        return true;
    }

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: replay_vectors.exe VECTORS_TEXT INTERLEAVED_TEXT");
            return 2;
        }
        string file = args[0];
        string[] lines = File.ReadAllLines(file);
        string series = "";
        int adds = 0, wrong = 0;
        bool inSeries = false;
        for (int i = 0; i < lines.Length; ++i)
        {
            string where = file + ":" + (i + 1) + ": ";
            string text = lines[i];
            string[] f = text.Split(' ');
            if (text.StartsWith("series ", StringComparison.Ordinal))
            {
                series = text.Substring("series ".Length);
                Quillfen.Clear();
                inSeries = true;
            }
            else if (text == "clear" && inSeries)
            {
                Quillfen.Clear();
            }
            else if (f.Length == 3 && f[0] == "null" && IsBits(f[1]) && IsBits(f[2]) && inSeries)
            {
                Quillfen.Add(FromBits(f[1]), FromBits(f[2]), IntPtr.Zero);
            }
            else if (f.Length == 4 && f[0] == "add" && IsBits(f[1]) && IsBits(f[2]) && IsBits(f[3]) && inSeries)
            {
                double result = double.NaN;
                Quillfen.Add(FromBits(f[1]), FromBits(f[2]), out result);
                ++adds;
                if (BitsOf(result) != f[3])
                {
                    ++wrong;
                    Console.Error.WriteLine(where + series + ": add(" + f[1] + ", " + f[2] + ") wrote " + BitsOf(result) +
                                            ", expected " + f[3]);
                }
            }
            else
            {
                Console.Error.WriteLine(where + "not a step of the table: \"" + text + "\"");
                return 1;
            }
        }
        if (adds == 0)
        {
            Console.Error.WriteLine(file + ": no add step");
            return 1;
        }
        int alone = wrong;
        int ordered = ReplayOrders(args[1], ref wrong);
        if (ordered < 0)
            return 1;
        wrong += SeriesKeys();

        // Two Tanks on the one window: neither may take it to hold what it
        // left there.
        var first = new Tanks();
        var second = new Tanks();
        double[] got = { first.Add("north", 0.0, 0.9), second.Add("south", 0.0, 0.3), first.Add("north", 100.0, 0.8),
                         second.Add("south", 10.0, 0.29) };
        double[] expected = { 7200.0, 1800.0, 699.9999999999977, 190.00000000000068 };
        for (int i = 0; i < got.Length; ++i)
            if (BitsOf(got[i]) != BitsOf(expected[i]))
            {
                ++wrong;
                Console.Error.WriteLine("two Tanks, call " + (i + 1) + ": " + BitsOf(got[i]) + ", expected " +
                                        BitsOf(expected[i]));
            }
        Console.WriteLine((adds - alone) + " passed alone, " + alone + " failed; " + ordered + " through Tanks in " +
                          "the shared orders, " + (wrong - alone) + " failed through Tanks");
        return wrong == 0 ? 0 : 1;
    }

    // The orders of interleaved.txt, each on a new Tanks: how many results
    // were compared, or -1 after a line that is not one of the orders.
    static int ReplayOrders(string file, ref int wrong)
    {
        string[] lines = File.ReadAllLines(file);
        Tanks tanks = null;
        string order = "";
        int results = 0;
        for (int i = 0; i < lines.Length; ++i)
        {
            string where = file + ":" + (i + 1) + ": ";
            string[] f = lines[i].Split(' ');
            int key;
            bool keyed = f.Length > 1 && int.TryParse(f[1], NumberStyles.None, CultureInfo.InvariantCulture, out key);
            if (f.Length == 3 && f[0] == "order")
            {
                order = f[1];
                tanks = new Tanks();
            }
            else if (tanks == null)
            {
                Console.Error.WriteLine(where + "no order yet: \"" + lines[i] + "\"");
                return -1;
            }
            else if (f.Length == 3 && f[0] == "stray" && IsBits(f[1]) && IsBits(f[2]))
                Quillfen.Add(FromBits(f[1]), FromBits(f[2]), IntPtr.Zero); // belongs to no tank
            else if (f.Length == 2 && f[0] == "clear" && keyed)
                tanks.Clear(f[1]);
            else if (f.Length == 4 && f[0] == "null" && keyed && IsBits(f[2]) && IsBits(f[3]))
                tanks.Add(f[1], FromBits(f[2]), FromBits(f[3]));
            else if (f.Length == 5 && f[0] == "add" && keyed && IsBits(f[2]) && IsBits(f[3]) && IsBits(f[4]))
            {
                string got = BitsOf(tanks.Add(f[1], FromBits(f[2]), FromBits(f[3])));
                ++results;
                if (got != f[4])
                {
                    ++wrong;
                    Console.Error.WriteLine(where + "order " + order + ", key " + f[1] + ": through Tanks " + got +
                                            ", expected " + f[4]);
                }
            }
            else
            {
                Console.Error.WriteLine(where + "not a line of the orders: \"" + lines[i] + "\"");
                return -1;
            }
        }
        if (results == 0)
        {
            Console.Error.WriteLine(file + ": no add");
            return -1;
        }
        return results;
    }

    // What is one series: two keys, a sample of each in turn; the second
    // sample of the first key is a line through both first samples if the
    // two are one series, through its own first sample alone if not. Then
    // keys of two types that print alike, refused. The failures found.
    static int SeriesKeys()
    {
        const double one = 733.3333333333306, two = 699.9999999999977;
        var cases = new object[][] {
            new object[] { "NaN and NaN are one series", double.NaN, 0.0 / 0.0, one },
            new object[] { "a float NaN and a double NaN are one", float.NaN, double.NaN, one },
            new object[] { "1L << 53 and (1L << 53) + 1 are two", 1L << 53, (1L << 53) + 1, two },
            new object[] { "ulong.MaxValue and ulong.MaxValue - 1 are two", ulong.MaxValue, ulong.MaxValue - 1, two },
            new object[] { "\"north\" and \"North\" are two", "north", "North", two },
            new object[] { "1.5 and 1.5 are one", 1.5, 1.5, one },
        };
        int wrong = 0;
        foreach (object[] c in cases)
        {
            var tanks = new Tanks();
            tanks.Add(c[1], 0.0, 0.9);
            tanks.Add(c[2], 50.0, 0.95);
            string got = BitsOf(tanks.Add(c[1], 100.0, 0.8));
            if (got != BitsOf((double)c[3]))
            {
                ++wrong;
                Console.Error.WriteLine(c[0] + ": " + got + ", expected " + BitsOf((double)c[3]));
            }
        }
        var clashes = new object[][] {
            new object[] { 1, "1", "series keys 1 (Int32) and \"1\" (String) print alike; at sample 2" },
            new object[] { "1", 1, "series keys \"1\" (String) and 1 (Int32) print alike; at sample 2" },
            new object[] { 1, 1L, "series keys 1 (Int32) and 1 (Int64) print alike; at sample 2" },
            new object[] { 1.5, "1.5", "series keys 1.5 (Double) and \"1.5\" (String) print alike; at sample 2" },
            new object[] { double.NaN, "NaN", "series keys NaN (Double) and \"NaN\" (String) print alike; at sample 2" },
        };
        foreach (object[] c in clashes)
        {
            var tanks = new Tanks();
            tanks.Add(c[0], 0.0, 0.9);
            tanks.Add("other", 0.0, 0.3);
            string message = "no error";
            try
            {
                tanks.Add(c[1], 100.0, 0.8);
            }
            catch (ArgumentException e)
            {
                message = e.Message;
            }
            // Refused before anything reached the library: the first key's
            // series goes on.
            string got = BitsOf(tanks.Add(c[0], 100.0, 0.8));
            if (message != (string)c[2] || got != BitsOf(699.9999999999977))
            {
                ++wrong;
                Console.Error.WriteLine("keys " + c[0] + " and " + c[1] + ": " + message + ", then " + got);
            }
        }
        return wrong;
    }
}
