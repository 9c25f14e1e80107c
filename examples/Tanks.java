// Many series, each with a window of its own, on the library's one: each
// series (a tank) keeps its last nine samples, and when the next sample is
// another series', the window is cleared and that series' nine are added
// again, so every result has the bits of the series alone. A key is any
// object but null that must not change while it is in use, such as a String
// or a Long; two keys are one series when a HashMap finds them the same key
// (equals and hashCode: "north" and "North" are two, as are 1L << 53 and
// (1L << 53) + 1), every NaN is one series, and keys of two classes that
// print alike (toString), such as 1 and "1" or 1 and 1L, are refused with
// an IllegalArgumentException at the first sample that brings the clash.
// The process has one window: every Tanks shares one lock, so their calls
// never overlap, and nothing else may call add or clear meanwhile.
import com.sun.jna.ptr.DoubleByReference;
import java.util.HashMap;
import java.util.Map;
import java.util.Objects;

public final class Tanks {
    private static final int KEPT = 9;

    private static final class Kept {
        final double[] x = new double[KEPT];
        final double[] y = new double[KEPT];
        int held;
        int oldest;
    }

    private static final Object LOCK = new Object();
    private static Kept current; // the samples the library's window holds

    private final Quillfen quillfen;
    private final Map<Object, Kept> tanks = new HashMap<>();
    // The first key that printed so, of every text a key printed.
    private final Map<String, Object> printed = new HashMap<>();
    private long samples; // given so far, to name the one that brings a clash

    public Tanks(Quillfen quillfen) {
        this.quillfen = Objects.requireNonNull(quillfen);
    }

    // Adds the sample to the tank and returns the interval.
    public double add(Object tank, double x, double y) {
        Object key = seriesKey(tank);
        synchronized (LOCK) {
            Kept kept = tanks.get(key);
            if (kept == null) {
                check(key);
                tanks.put(key, kept = new Kept());
            }
            if (kept != current) {
                quillfen.clear();
                for (int i = 0; i < kept.held; ++i) {
                    int slot = (kept.oldest + i) % KEPT;
                    quillfen.add(kept.x[slot], kept.y[slot], null);
                }
                current = kept;
            }
            DoubleByReference out = new DoubleByReference();
            quillfen.add(x, y, out);
            if (kept.held < KEPT) {
                kept.x[kept.held] = x;
                kept.y[kept.held] = y;
                ++kept.held;
            } else {
                kept.x[kept.oldest] = x;
                kept.y[kept.oldest] = y;
                kept.oldest = (kept.oldest + 1) % KEPT;
            }
            ++samples;
            return out.getValue();
        }
    }

    // Forgets the tank; its next sample starts a new series.
    public void clear(Object tank) {
        Object key = seriesKey(tank);
        synchronized (LOCK) {
            tanks.remove(key);
        }
    }

    // Every NaN, Float or Double, as the one key Double.NaN.
    private static Object seriesKey(Object tank) {
        Objects.requireNonNull(tank, "tank");
        if ((tank instanceof Double && ((Double) tank).isNaN()) || (tank instanceof Float && ((Float) tank).isNaN())) {
            return Double.NaN;
        }
        return tank;
    }

    // A key new to the map must not print as one of another class.
    private void check(Object tank) {
        String text = tank.toString();
        Object other = printed.putIfAbsent(text, tank);
        if (other != null && other.getClass() != tank.getClass()) {
            throw new IllegalArgumentException("series keys " + show(other, text) + " (" + other.getClass().getSimpleName()
                                               + ") and " + show(tank, text) + " (" + tank.getClass().getSimpleName()
                                               + ") print alike; at sample " + samples);
        }
    }

    private static String show(Object key, String text) {
        return key instanceof String ? "\"" + text + "\"" : text;
    }
}
