// Replays the shared vector table through the declarations of
// examples/host.java, which is compiled into the same program: the calls
// under test are the example's own. Every result must have the table's
// bits, alone and with the series interleaved through the example's Tanks in
// the shared orders, each series a tank; and Tanks holds the rule of what is
// one series.
//
// usage: java -cp CLASSES:jna.jar ReplayVectors LIBRARY VECTORS_TEXT INTERLEAVED_TEXT
import com.sun.jna.ptr.DoubleByReference;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

final class ReplayVectors {
    private static final Pattern STEP =
        Pattern.compile("(add|null) ([0-9a-f]{16}) ([0-9a-f]{16})(?: ([0-9a-f]{16}))?|clear");

    private static final class Step {
        String where, op, expected;
        double x, y;
    }

    private static int wrong = 0;

    // The table holds the 64 bits of each double as 16 hex digits, so no
    // decimal conversion stands between it and the comparison.
    static double fromBits(String hex) {
        return Double.longBitsToDouble(Long.parseUnsignedLong(hex, 16));
    }

    static String bitsOf(double value) {
        return String.format("%016x", Double.doubleToRawLongBits(value));
    }

    static void expect(String where, double got, String expected) {
        if (!bitsOf(got).equals(expected)) {
            ++wrong;
            System.err.println(where + bitsOf(got) + " (" + got + "), expected " + expected);
        }
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 3) {
            System.err.println("usage: ReplayVectors LIBRARY VECTORS_TEXT INTERLEAVED_TEXT");
            System.exit(2);
        }
        Quillfen quillfen = Quillfen.load(args[0]);
        String file = args[1];
        List<String> lines = Files.readAllLines(Paths.get(file), StandardCharsets.UTF_8);
        boolean inSeries = false;
        int adds = 0;
        for (int i = 0; i < lines.size(); ++i) {
            String text = lines.get(i);
            Step step = new Step();
            step.where = file + ":" + (i + 1) + ": ";
            if (text.startsWith("series ")) {
                inSeries = true;
                quillfen.clear();
                continue;
            }
            Matcher m = STEP.matcher(text);
            boolean add = m.matches() && "add".equals(m.group(1));
            if (!inSeries || !m.matches() || add != (m.group(4) != null)) {
                System.err.println(step.where + "not a step of the table: \"" + text + "\"");
                System.exit(1);
            }
            step.op = m.group(1) == null ? "clear" : m.group(1);
            if (step.op.equals("clear")) {
                quillfen.clear();
            } else {
                step.x = fromBits(m.group(2));
                step.y = fromBits(m.group(3));
                step.expected = m.group(4);
                // A value the library must overwrite.
                DoubleByReference out = add ? new DoubleByReference(Double.NaN) : null;
                quillfen.add(step.x, step.y, out);
                if (add) {
                    ++adds;
                    expect(step.where + "alone: ", out.getValue(), step.expected);
                }
            }
        }
        if (adds == 0) {
            System.err.println(file + ": no add step");
            System.exit(1);
        }

        int ordered = replayOrders(quillfen, args[2]);
        seriesKeys(quillfen);

        // Two Tanks on the one window: neither may take it to hold what it
        // left there.
        Tanks first = new Tanks(quillfen), second = new Tanks(quillfen);
        expect("two Tanks, north: ", first.add("north", 0.0, 0.9), bitsOf(7200.0));
        expect("two Tanks, south: ", second.add("south", 0.0, 0.3), bitsOf(1800.0));
        expect("two Tanks, north: ", first.add("north", 100.0, 0.8), bitsOf(699.9999999999977));
        expect("two Tanks, south: ", second.add("south", 10.0, 0.29), bitsOf(190.00000000000068));
        try {
            first.add(null, 0.0, 0.9);
            ++wrong;
            System.err.println("a null tank was taken as a key");
        } catch (NullPointerException expected) {
            // refused
        }

        System.out.println(adds + " results alone, " + ordered + " through Tanks in the shared orders; " + wrong
                           + " wrong");
        System.exit(wrong == 0 ? 0 : 1);
    }

    private static final Pattern ORDER_LINE = Pattern.compile(
        "order (\\S+) \\d+|stray ([0-9a-f]{16}) ([0-9a-f]{16})"
        + "|(add|null|clear) (\\d+)(?: ([0-9a-f]{16}) ([0-9a-f]{16}))?(?: ([0-9a-f]{16}))?");

    // The orders of interleaved.txt, each on a new Tanks; how many results
    // were compared.
    static int replayOrders(Quillfen quillfen, String file) throws IOException {
        List<String> lines = Files.readAllLines(Paths.get(file), StandardCharsets.UTF_8);
        Tanks tanks = null;
        String order = null;
        int results = 0;
        for (int i = 0; i < lines.size(); ++i) {
            String where = file + ":" + (i + 1) + ": ";
            Matcher m = ORDER_LINE.matcher(lines.get(i));
            String op = !m.matches() ? null : m.group(1) != null ? "order" : m.group(2) != null ? "stray" : m.group(4);
            boolean shaped = op != null && (op.equals("order") || op.equals("stray")
                || (op.equals("clear") ? m.group(6) == null : m.group(6) != null && op.equals("add") == (m.group(8) != null)));
            if (!shaped || (tanks == null && !op.equals("order"))) {
                System.err.println(where + "not a line of the orders: \"" + lines.get(i) + "\"");
                System.exit(1);
            }
            if (op.equals("order")) {
                order = m.group(1);
                tanks = new Tanks(quillfen);
            } else if (op.equals("stray")) {
                quillfen.add(fromBits(m.group(2)), fromBits(m.group(3)), null); // belongs to no tank
            } else if (op.equals("clear")) {
                tanks.clear(m.group(5));
            } else {
                double got = tanks.add(m.group(5), fromBits(m.group(6)), fromBits(m.group(7)));
                if (op.equals("add")) {
                    ++results;
                    expect(where + "order " + order + ", key " + m.group(5) + ", through Tanks: ", got, m.group(8));
                }
            }
        }
        if (results == 0) {
            System.err.println(file + ": no add");
            System.exit(1);
        }
        return results;
    }

    // What is one series: two keys, a sample of each in turn; the second
    // sample of the first key is a line through both first samples if the
    // two are one series, through its own first sample alone if not. Then
    // keys of two classes that print alike, refused.
    static void seriesKeys(Quillfen quillfen) {
        final double one = 733.3333333333306, two = 699.9999999999977;
        Object[][] cases = {
            {"NaN and NaN made otherwise are one series", Double.NaN, Double.longBitsToDouble(0x7ff8000000000001L), one},
            {"a Float NaN and a Double NaN are one", Float.NaN, Double.NaN, one},
            {"1L << 53 and (1L << 53) + 1 are two", 1L << 53, (1L << 53) + 1, two},
            {"big integers are two", java.math.BigInteger.TWO.pow(64), java.math.BigInteger.TWO.pow(64).add(java.math.BigInteger.ONE), two},
            {"\"north\" and \"North\" are two", "north", "North", two},
            {"equal Strings made apart are one", "north", new String("north"), one},
        };
        for (Object[] c : cases) {
            Tanks tanks = new Tanks(quillfen);
            tanks.add(c[1], 0.0, 0.9);
            tanks.add(c[2], 50.0, 0.95);
            expect(c[0] + ": ", tanks.add(c[1], 100.0, 0.8), bitsOf((Double) c[3]));
        }
        Object[][] clashes = {
            {1, "1", "series keys 1 (Integer) and \"1\" (String) print alike; at sample 2"},
            {"1", 1, "series keys \"1\" (String) and 1 (Integer) print alike; at sample 2"},
            {1, 1L, "series keys 1 (Integer) and 1 (Long) print alike; at sample 2"},
            {Double.NaN, "NaN", "series keys NaN (Double) and \"NaN\" (String) print alike; at sample 2"},
        };
        for (Object[] c : clashes) {
            Tanks tanks = new Tanks(quillfen);
            tanks.add(c[0], 0.0, 0.9);
            tanks.add("other", 0.0, 0.3);
            String message = "no error";
            try {
                tanks.add(c[1], 100.0, 0.8);
            } catch (IllegalArgumentException e) {
                message = e.getMessage();
            }
            if (!message.equals(c[2])) {
                ++wrong;
                System.err.println("keys " + c[0] + " and " + c[1] + ": " + message + ", expected " + c[2]);
            }
            // Refused before anything reached the library: the first key's
            // series goes on.
            expect("keys " + c[0] + " and " + c[1] + ", then the first: ", tanks.add(c[0], 100.0, 0.8),
                   bitsOf(699.9999999999977));
        }
    }
}
