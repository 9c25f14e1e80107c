// The declarations of add and clear for Java, with JNA (Debian libjna-java).
import com.sun.jna.FunctionMapper;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.ptr.DoubleByReference;
import com.sun.jna.win32.StdCallLibrary;
import java.io.File;
import java.util.Map;

public interface Quillfen extends Library {
    // null for out passes the null pointer: the sample is recorded, nothing written.
    void add(double x, double y, DoubleByReference out);

    void clear();

    // 32-bit Windows: standard call, under the names it decorates.
    interface StdCall extends Quillfen, StdCallLibrary {}

    // The 32-bit DLL's export names.
    Map<String, String> DECORATED = Map.of("add", "_add@20", "clear", "_clear@0");

    // The library at path: libquillfen.so.1 on Linux, Quillfen.dll on
    // Windows. JNA takes a path for a file only when it is absolute.
    static Quillfen load(String path) {
        String file = new File(path).getAbsolutePath();
        if (Platform.isWindows() && !Platform.is64Bit()) {
            FunctionMapper decorated = (library, method) -> DECORATED.get(method.getName());
            return Native.load(file, StdCall.class, Map.of(Library.OPTION_FUNCTION_MAPPER, decorated));
        }
        // 64-bit Windows and Linux have one C convention and the plain names.
        return Native.load(file, Quillfen.class);
    }
}
