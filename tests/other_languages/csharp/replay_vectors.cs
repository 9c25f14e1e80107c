// Replays the shared vector table through the declarations of
// examples/host.cs, which is compiled into the same program: the calls under
// test are the example's own. Every result must have the table's bits.
//
// usage: mono replay_vectors.exe VECTORS_TEXT   (libquillfen.so on the loader's path)
using System;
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
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: replay_vectors.exe VECTORS_TEXT");
            return 2;
        }
        string file = args[0];
        string[] lines = File.ReadAllLines(file);
        string series = "";
        int adds = 0, wrong = 0;
        for (int i = 0; i < lines.Length; ++i)
        {
            string where = file + ":" + (i + 1) + ": ";
            string text = lines[i];
            string[] f = text.Split(' ');
            if (text.StartsWith("series ", StringComparison.Ordinal))
            {
                series = text.Substring("series ".Length);
                Quillfen.Clear();
            }
            else if (text == "clear")
            {
                Quillfen.Clear();
            }
            else if (f.Length == 3 && f[0] == "null" && IsBits(f[1]) && IsBits(f[2]))
            {
                Quillfen.Add(FromBits(f[1]), FromBits(f[2]), IntPtr.Zero);
            }
            else if (f.Length == 4 && f[0] == "add" && IsBits(f[1]) && IsBits(f[2]) && IsBits(f[3]))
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
        Console.WriteLine((adds - wrong) + " passed, " + wrong + " failed");
        return wrong == 0 ? 0 : 1;
    }
}
