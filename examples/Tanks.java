// Many tanks, each with a window of its own, on the library's one: each tank
// keeps its last nine samples, and when the next sample is another tank's,
// the window is cleared and that tank's nine are added again, so every
// result has the bits of the tank's series alone. Keys are Strings, which
// cannot change while they are in the map and are equal by their text. The
// process has one window: every Tanks shares one lock, so their calls never
// overlap, and nothing else may call add or clear meanwhile.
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
    private final Map<String, Kept> tanks = new HashMap<>();

    public Tanks(Quillfen quillfen) {
        this.quillfen = Objects.requireNonNull(quillfen);
    }

    // Adds the sample to the tank and returns the interval.
    public double add(String tank, double x, double y) {
        Objects.requireNonNull(tank, "tank");
        synchronized (LOCK) {
            Kept kept = tanks.computeIfAbsent(tank, key -> new Kept());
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
            return out.getValue();
        }
    }

    // Forgets the tank; its next sample starts a new series.
    public void clear(String tank) {
        synchronized (LOCK) {
            tanks.remove(tank);
        }
    }
}
