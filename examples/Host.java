// A host in Java: the declarations in Quillfen.java, then a few calls, and
// two tanks through Tanks.java.
//
// usage: mkdir -p build/examples
//        javac -cp /usr/share/java/jna.jar -d build/examples examples/*.java
//        java -cp build/examples:/usr/share/java/jna.jar Host build/default/bin/libquillfen.so.1
import com.sun.jna.ptr.DoubleByReference;
import java.math.BigDecimal;
import java.math.MathContext;

public final class Host {
    public static void main(String[] args) {
        if (args.length != 1) {
            System.err.println("usage: java Host LIBRARY, such as build/default/bin/libquillfen.so.1");
            System.exit(2);
        }
        Quillfen quillfen = Quillfen.load(args[0]);
        DoubleByReference next = new DoubleByReference();
        quillfen.clear();
        quillfen.add(0.0, 0.9, next);
        print(next.getValue()); // 7200
        quillfen.add(100.0, 0.8, next);
        print(next.getValue()); // 699.99999999999773
        quillfen.add(200.0, 0.7, null); // recorded; nothing is written
        quillfen.add(300.0, 0.6, next);
        print(next.getValue()); // 499.99999999999932

        // Two tanks, their samples interleaved: each gets its own series' results.
        Tanks tanks = new Tanks(quillfen);
        print(tanks.add("north", 0.0, 0.9)); // 7200
        print(tanks.add("south", 0.0, 0.3)); // 1800
        print(tanks.add("north", 100.0, 0.8)); // 699.99999999999773
        print(tanks.add("south", 10.0, 0.29)); // 190.00000000000068
    }

    // 17 significant digits always read back to the same double; before
    // Java 19, Double.toString could give more digits than that needs.
    static void print(double value) {
        System.out.println(new BigDecimal(value).round(new MathContext(17)).stripTrailingZeros().toPlainString());
    }
}
