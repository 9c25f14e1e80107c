// Replays the shared vector table through the declarations of
// examples/host.java, which is compiled into the same program: the calls
// under test are the example's own. Every result must have the table's
// bits, alone and with the series interleaved through the example's Tanks,
// each series a tank.
//
// usage: java -cp CLASSES:jna.jar ReplayVectors LIBRARY VECTORS_TEXT
import com.sun.jna.ptr.DoubleByReference;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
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
        if (args.length != 2) {
            System.err.println("usage: ReplayVectors LIBRARY VECTORS_TEXT");
            System.exit(2);
        }
        Quillfen quillfen = Quillfen.load(args[0]);
        String file = args[1];
        List<String> lines = Files.readAllLines(Paths.get(file), StandardCharsets.UTF_8);
        Map<String, List<Step>> table = new LinkedHashMap<>();
        List<Step> series = null;
        int adds = 0;
        for (int i = 0; i < lines.size(); ++i) {
            String text = lines.get(i);
            Step step = new Step();
            step.where = file + ":" + (i + 1) + ": ";
            if (text.startsWith("series ")) {
                series = new ArrayList<>();
                table.put(text.substring("series ".length()), series);
                quillfen.clear();
                continue;
            }
            Matcher m = STEP.matcher(text);
            boolean add = m.matches() && "add".equals(m.group(1));
            if (series == null || !m.matches() || add != (m.group(4) != null)) {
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
            series.add(step);
        }
        if (adds == 0) {
            System.err.println(file + ": no add step");
            System.exit(1);
        }

        // One step of each series in turn changes the tank on every call;
        // runs of three leave the window in place between a tank's samples.
        for (int run : new int[] {1, 3}) {
            quillfen.add(0.0, 0.9, null); // belongs to no tank
            Tanks tanks = new Tanks(quillfen);
            Map<String, ArrayDeque<Step>> queues = new LinkedHashMap<>();
            table.forEach((name, steps) -> queues.put(name, new ArrayDeque<>(steps)));
            while (!queues.isEmpty()) {
                for (Map.Entry<String, ArrayDeque<Step>> entry : queues.entrySet()) {
                    for (int n = 0; n < run && !entry.getValue().isEmpty(); ++n) {
                        Step step = entry.getValue().removeFirst();
                        if (step.op.equals("clear")) {
                            tanks.clear(entry.getKey());
                            continue;
                        }
                        double got = tanks.add(entry.getKey(), step.x, step.y);
                        if (step.op.equals("add")) {
                            expect(step.where + entry.getKey() + ", through Tanks in runs of " + run + ": ", got,
                                   step.expected);
                        }
                    }
                }
                queues.values().removeIf(ArrayDeque::isEmpty);
            }
        }

        // Three tanks of forty samples each, interleaved one by one and in
        // runs, so each tank's nine-sample ring wraps several times.
        List<double[]> rows = new ArrayList<>();
        int[] count = {0, 0, 0};
        for (int k = 0; Math.min(count[0], Math.min(count[1], count[2])) < 40; ++k) {
            int tank = (k % 7) % 3;
            if (count[tank] < 40) {
                int i = count[tank]++;
                rows.add(new double[] {tank, 10.0 * i + tank, ((i * 37 + tank * 11) % 50) / 50.0 + 0.05});
            }
        }
        Tanks longTanks = new Tanks(quillfen);
        List<List<String>> got = List.of(new ArrayList<>(), new ArrayList<>(), new ArrayList<>());
        for (double[] row : rows) {
            got.get((int) row[0]).add(bitsOf(longTanks.add(Integer.toString((int) row[0]), row[1], row[2])));
        }
        for (int tank = 0; tank < 3; ++tank) {
            quillfen.clear();
            int n = 0;
            for (double[] row : rows) {
                if ((int) row[0] == tank) {
                    DoubleByReference out = new DoubleByReference(Double.NaN);
                    quillfen.add(row[1], row[2], out);
                    expect("long series, tank " + tank + ", sample " + n + ", through Tanks: ",
                           fromBits(got.get(tank).get(n++)), bitsOf(out.getValue()));
                }
            }
        }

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

        System.out.println(adds + " results alone, each also through Tanks interleaved; " + wrong + " wrong");
        System.exit(wrong == 0 ? 0 : 1);
    }
}
