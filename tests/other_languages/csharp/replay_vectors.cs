// Replays the shared vector table through the declarations of
// examples/host.cs, which is compiled into the same program: the calls under
// test are the example's own. Every result must have the table's bits, and
// so must each series' results when the series are interleaved through the
// example's Tanks, each series a tank.
//
// usage: mono replay_vectors.exe VECTORS_TEXT   (libquillfen.so on the loader's path)
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;

static class ReplayVectors
{
    sealed class Step
    {
        public string Where, Op, Expected;
        public double X, Y;
    }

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
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: replay_vectors.exe VECTORS_TEXT");
            return 2;
        }
        string file = args[0];
        string[] lines = File.ReadAllLines(file);
        string series = "";
        int adds = 0, wrong = 0;
        var table = new List<KeyValuePair<string, Queue<Step>>>();
        for (int i = 0; i < lines.Length; ++i)
        {
            string where = file + ":" + (i + 1) + ": ";
            string text = lines[i];
            string[] f = text.Split(' ');
            if (text.StartsWith("series ", StringComparison.Ordinal))
            {
                series = text.Substring("series ".Length);
                Quillfen.Clear();
                table.Add(new KeyValuePair<string, Queue<Step>>(series, new Queue<Step>()));
            }
            else if (text == "clear" && table.Count > 0)
            {
                Quillfen.Clear();
                table[table.Count - 1].Value.Enqueue(new Step { Where = where, Op = "clear" });
            }
            else if (f.Length == 3 && f[0] == "null" && IsBits(f[1]) && IsBits(f[2]) && table.Count > 0)
            {
                Quillfen.Add(FromBits(f[1]), FromBits(f[2]), IntPtr.Zero);
                table[table.Count - 1].Value.Enqueue(new Step { Where = where, Op = "null", X = FromBits(f[1]), Y = FromBits(f[2]) });
            }
            else if (f.Length == 4 && f[0] == "add" && IsBits(f[1]) && IsBits(f[2]) && IsBits(f[3]) && table.Count > 0)
            {
                table[table.Count - 1].Value.Enqueue(
                    new Step { Where = where, Op = "add", X = FromBits(f[1]), Y = FromBits(f[2]), Expected = f[3] });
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
        // One step of each series in turn changes the tank on every call;
        // runs of three leave the window in place between a tank's samples.
        foreach (int run in new[] { 1, 3 })
        {
            Quillfen.Add(0.0, 0.9, IntPtr.Zero); // belongs to no tank
            var tanks = new Tanks();
            var queues = new List<KeyValuePair<string, Queue<Step>>>();
            foreach (var s in table)
                queues.Add(new KeyValuePair<string, Queue<Step>>(s.Key, new Queue<Step>(s.Value)));
            while (queues.Count > 0)
            {
                foreach (var s in queues)
                    for (int n = 0; n < run && s.Value.Count > 0; ++n)
                    {
                        Step step = s.Value.Dequeue();
                        if (step.Op == "clear")
                        {
                            tanks.Clear(s.Key);
                            continue;
                        }
                        double result = tanks.Add(s.Key, step.X, step.Y);
                        if (step.Op == "add" && BitsOf(result) != step.Expected)
                        {
                            ++wrong;
                            Console.Error.WriteLine(step.Where + s.Key + ": through Tanks, runs of " + run + ": " +
                                                    BitsOf(result) + ", expected " + step.Expected);
                        }
                    }
                queues.RemoveAll(s => s.Value.Count == 0);
            }
        }
        // Three tanks of forty samples each, interleaved one by one and in
        // runs, so each tank's nine-sample ring wraps several times.
        {
            var rows = new List<double[]>();
            int[] count = { 0, 0, 0 };
            for (int k = 0; Math.Min(count[0], Math.Min(count[1], count[2])) < 40; ++k)
            {
                int tank = (k % 7) % 3;
                if (count[tank] == 40)
                    continue;
                int i = count[tank]++;
                rows.Add(new[] { tank, 10.0 * i + tank, ((i * 37 + tank * 11) % 50) / 50.0 + 0.05 });
            }
            var tanks = new Tanks();
            var longGot = new List<string>[] { new List<string>(), new List<string>(), new List<string>() };
            foreach (double[] row in rows)
                longGot[(int)row[0]].Add(BitsOf(tanks.Add(row[0].ToString(CultureInfo.InvariantCulture), row[1], row[2])));
            for (int tank = 0; tank < 3; ++tank)
            {
                Quillfen.Clear();
                int n = 0;
                foreach (double[] row in rows)
                {
                    if ((int)row[0] != tank)
                        continue;
                    double single;
                    Quillfen.Add(row[1], row[2], out single);
                    if (BitsOf(single) != longGot[tank][n])
                    {
                        ++wrong;
                        Console.Error.WriteLine("long series, tank " + tank + ", sample " + n + ": " + longGot[tank][n] +
                                                " through Tanks, " + BitsOf(single) + " alone");
                    }
                    ++n;
                }
            }
        }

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
        Console.WriteLine((adds - alone) + " passed alone, " + alone + " failed; " + (wrong - alone) +
                          " failed through Tanks");
        return wrong == 0 ? 0 : 1;
    }
}
