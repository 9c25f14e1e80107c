// quillfen._native: the library's add() and clear() for Python, the loop
// behind quillfen.intervals(), which runs over whole arrays with the GIL
// released, and the replay engine behind quillfen.replay(). The arithmetic
// is the shipped library's: this module links libquillfen.so.1 and passes
// its entries to SeriesWindows and ReplayEngine.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iso_time.h"
#include "option_table.h"
#include "quillfen.h"
#include "replay_driver.h"
#include "series_windows.h"

namespace {

// The library's one window serves every thread of the process; calls made
// through this module never overlap. Taken without the GIL where it may
// wait, so that a thread inside intervals() is never blocked by one that
// waits here holding the GIL.
std::mutex g_windowLock;

class WindowLock {
  public:
    WindowLock() {
        if (!g_windowLock.try_lock()) {
            Py_BEGIN_ALLOW_THREADS g_windowLock.lock();
            Py_END_ALLOW_THREADS
        }
    }
    ~WindowLock() { g_windowLock.unlock(); }
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;
};

// The stream (quillfen.SeriesWindows) whose series the library's window
// holds now, or null; anything else that uses the window sets it to null
// with the lock held, and the stream adds its series' samples again.
const void* g_windowHolder = nullptr;

PyObject* nativeAdd(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "add() takes 2 arguments (x, y), %zd given", nargs);
        return nullptr;
    }
    const char* names[2] = {"x", "y"};
    double values[2];
    for (int i = 0; i < 2; ++i) {
        // Real numbers only: a str or bytes is refused by PyFloat_AsDouble
        // already; a bool is refused here, as intervals() refuses it.
        if (PyBool_Check(args[i])) {
            PyErr_Format(PyExc_TypeError, "add(): %s must be a real number, not bool", names[i]);
            return nullptr;
        }
        values[i] = PyFloat_AsDouble(args[i]);
        if (values[i] == -1.0 && PyErr_Occurred()) {
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            if (PyErr_GivenExceptionMatches(type, PyExc_TypeError)) {
                PyErr_Format(PyExc_TypeError, "add(): %s must be a real number, not %s", names[i],
                             Py_TYPE(args[i])->tp_name);
                Py_XDECREF(type);
                Py_XDECREF(value);
                Py_XDECREF(traceback);
            } else {
                PyErr_Restore(type, value, traceback);
            }
            return nullptr;
        }
    }
    double interval = 0.0;
    {
        WindowLock lock;
        g_windowHolder = nullptr;
        ::add(values[0], values[1], &interval);
    }
    return PyFloat_FromDouble(interval);
}

PyObject* nativeClear(PyObject*, PyObject*) {
    {
        WindowLock lock;
        g_windowHolder = nullptr;
        ::clear();
    }
    Py_RETURN_NONE;
}

// A one-dimensional, contiguous buffer of n items of one size, as the Python
// layer hands them over; anything else is a fault of that layer.
bool takeBuffer(PyObject* object, Py_buffer* view, const char* name, Py_ssize_t itemSize, bool writable) {
    const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
    if (PyObject_GetBuffer(object, view, flags) != 0) {
        return false;
    }
    if (view->ndim != 1 || view->itemsize != itemSize) {
        PyErr_Format(PyExc_ValueError, "_intervals(): %s must be one-dimensional with items of %zd bytes",
                     name, itemSize);
        PyBuffer_Release(view);
        return false;
    }
    return true;
}

// The samples' positions series by series, each series' in its order: one
// add() a sample then, and a clear() and up to nine more only where one
// series ends and the next begins, however the series were interleaved.
// Each series' results are those of its own samples alone, so taking them in
// this order changes no result. False for a code below 0.
bool orderBySeries(const Py_ssize_t* codes, Py_ssize_t n, std::vector<std::size_t>& order) {
    Py_ssize_t highest = -1;
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (codes[i] < 0) {
            return false;
        }
        highest = codes[i] > highest ? codes[i] : highest;
    }
    std::vector<std::size_t> next(static_cast<std::size_t>(highest) + 2, 0);
    for (Py_ssize_t i = 0; i < n; ++i) {
        ++next[static_cast<std::size_t>(codes[i]) + 1];
    }
    for (std::size_t c = 1; c < next.size(); ++c) {
        next[c] += next[c - 1];
    }
    order.resize(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        order[next[static_cast<std::size_t>(codes[i])]++] = static_cast<std::size_t>(i);
    }
    return true;
}

// A hint that *p will be needed soon; nothing where the compiler has none.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// _intervals(x, y, codes, out, rise): x, y and out float64, codes intp
// numbered densely from 0 or None for one series; all of one length. rise
// is clear_on_rise's delta, NaN for none.
PyObject* nativeIntervals(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 5) {
        PyErr_Format(PyExc_TypeError, "_intervals() takes 5 arguments, %zd given", nargs);
        return nullptr;
    }
    const double rise = PyFloat_AsDouble(args[4]);
    if (rise == -1.0 && PyErr_Occurred()) {
        return nullptr;
    }
    Py_buffer x{}, y{}, codes{}, out{};
    const bool oneSeries = args[2] == Py_None;
    if (!takeBuffer(args[0], &x, "x", sizeof(double), false)) {
        return nullptr;
    }
    if (!takeBuffer(args[1], &y, "y", sizeof(double), false)) {
        PyBuffer_Release(&x);
        return nullptr;
    }
    if (!oneSeries && !takeBuffer(args[2], &codes, "codes", sizeof(Py_ssize_t), false)) {
        PyBuffer_Release(&x);
        PyBuffer_Release(&y);
        return nullptr;
    }
    if (!takeBuffer(args[3], &out, "out", sizeof(double), true)) {
        PyBuffer_Release(&x);
        PyBuffer_Release(&y);
        if (!oneSeries) {
            PyBuffer_Release(&codes);
        }
        return nullptr;
    }
    const Py_ssize_t n = x.len / static_cast<Py_ssize_t>(sizeof(double));
    bool sameLength = y.len == x.len && out.len == x.len;
    if (!oneSeries) {
        sameLength = sameLength && codes.len / static_cast<Py_ssize_t>(sizeof(Py_ssize_t)) == n;
    }
    bool outOfMemory = false;
    bool codesValid = true;
    if (sameLength) {
        const double* xs = static_cast<const double*>(x.buf);
        const double* ys = static_cast<const double*>(y.buf);
        const Py_ssize_t* series = oneSeries ? nullptr : static_cast<const Py_ssize_t*>(codes.buf);
        double* intervals = static_cast<double*>(out.buf);
        Py_BEGIN_ALLOW_THREADS {
            std::lock_guard<std::mutex> lock(g_windowLock);
            g_windowHolder = nullptr;
            quillfen::SeriesWindows windows(&::add, &::clear);
            windows.setClearOnRise(rise);
            try {
                if (series == nullptr) {
                    for (Py_ssize_t i = 0; i < n; ++i) {
                        intervals[i] = windows.add(0, xs[i], ys[i]);
                    }
                } else {
                    std::vector<std::size_t> order;
                    codesValid = orderBySeries(series, n, order);
                    // Series interleaved at random are read and written all over the
                    // arrays: ask for each sample some samples ahead.
                    constexpr std::size_t kAhead = 16;
                    for (std::size_t k = 0; k < order.size(); ++k) {
                        if (k + kAhead < order.size()) {
                            const std::size_t ahead = order[k + kAhead];
                            prefetch(&xs[ahead]);
                            prefetch(&ys[ahead]);
                            prefetch(&series[ahead]);
                            prefetch(&intervals[ahead]);
                        }
                        const std::size_t i = order[k];
                        intervals[i] = windows.add(static_cast<std::size_t>(series[i]), xs[i], ys[i]);
                    }
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            // Whatever happened, no series is left behind in the window.
            windows.clearAll();
        }
        Py_END_ALLOW_THREADS
    }
    PyBuffer_Release(&x);
    PyBuffer_Release(&y);
    if (!oneSeries) {
        PyBuffer_Release(&codes);
    }
    PyBuffer_Release(&out);
    if (!sameLength) {
        PyErr_SetString(PyExc_ValueError, "_intervals(): x, y, codes and out differ in length");
        return nullptr;
    }
    if (!codesValid) {
        PyErr_SetString(PyExc_ValueError, "_intervals(): codes must be numbered from 0");
        return nullptr;
    }
    if (outOfMemory) {
        return PyErr_NoMemory();
    }
    Py_RETURN_NONE;
}

// What a replay made, kept as numbers while the engine runs without the GIL.
// A series' code is the engine's number for it, which it keeps for the
// whole replay.
class ColumnSink : public quillfen::ReplaySink {
  public:
    void write(std::string_view) override {}
    void report(std::string_view message) override {
        lastReport.assign(message);
        reports.emplace_back(message);
    }
    void badLine(unsigned long line, std::string_view message) override {
        badLines.emplace_back(line, std::string(message));
    }
    bool takesResults() const override { return true; }
    void result(const quillfen::ReplayResult& r) override {
        x.push_back(r.x);
        y.push_back(r.y);
        interval.push_back(r.interval);
        line.push_back(static_cast<std::int64_t>(r.line));
        if (!withSeries) {
            return;
        }
        if (r.seriesNumber == names.size()) {
            names.emplace_back(r.series);
        }
        series.push_back(static_cast<Py_ssize_t>(r.seriesNumber));
    }

    bool withSeries = false;
    std::vector<double> x, y, interval;
    std::vector<std::int64_t> line;
    std::vector<Py_ssize_t> series;
    // By code, the value.
    std::vector<std::string> names;
    std::vector<std::pair<unsigned long, std::string>> badLines;
    std::string lastReport;
    std::vector<std::string> reports;
};

// A message of the engine: UTF-8, but for a file name of other bytes.
PyObject* messageText(std::string_view message) {
    return PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
}

void raiseValueError(std::string_view message) {
    if (PyObject* text = messageText(message)) {
        PyErr_SetObject(PyExc_ValueError, text);
        Py_DECREF(text);
    }
}

template <typename T>
PyObject* columnBytes(const std::vector<T>& values) {
    return PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                         static_cast<Py_ssize_t>(values.size() * sizeof(T)));
}

// The columns as bytearrays, for numpy.frombuffer: (x, y, interval, line,
// series codes or None, series values or None, [(line, message)],
// [every other message]).
PyObject* replayColumns(const ColumnSink& sink) {
    PyObject* codes = Py_None;
    PyObject* names = Py_None;
    Py_INCREF(Py_None);
    Py_INCREF(Py_None);
    if (sink.withSeries) {
        Py_DECREF(codes);
        Py_DECREF(names);
        codes = columnBytes(sink.series);
        names = PyList_New(static_cast<Py_ssize_t>(sink.names.size()));
        for (std::size_t i = 0; names != nullptr && i < sink.names.size(); ++i) {
            // Values as read, whatever their bytes: other bytes than UTF-8
            // come back as they were with surrogateescape.
            const std::string& value = sink.names[i];
            PyObject* name =
                PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "surrogateescape");
            if (name == nullptr) {
                Py_CLEAR(names);
                break;
            }
            PyList_SET_ITEM(names, static_cast<Py_ssize_t>(i), name);
        }
    }
    PyObject* bad = PyList_New(static_cast<Py_ssize_t>(sink.badLines.size()));
    for (std::size_t i = 0; bad != nullptr && i < sink.badLines.size(); ++i) {
        PyObject* message = messageText(sink.badLines[i].second);
        PyObject* item =
            message != nullptr ? Py_BuildValue("(kN)", sink.badLines[i].first, message) : nullptr;
        if (item == nullptr) {
            Py_CLEAR(bad);
            break;
        }
        PyList_SET_ITEM(bad, static_cast<Py_ssize_t>(i), item);
    }
    PyObject* reports = PyList_New(static_cast<Py_ssize_t>(sink.reports.size()));
    for (std::size_t i = 0; reports != nullptr && i < sink.reports.size(); ++i) {
        PyObject* message = messageText(sink.reports[i]);
        if (message == nullptr) {
            Py_CLEAR(reports);
            break;
        }
        PyList_SET_ITEM(reports, static_cast<Py_ssize_t>(i), message);
    }
    if (codes == nullptr || names == nullptr || bad == nullptr || reports == nullptr) {
        Py_XDECREF(codes);
        Py_XDECREF(names);
        Py_XDECREF(bad);
        Py_XDECREF(reports);
        return nullptr;
    }
    return Py_BuildValue("(NNNNNNNN)", columnBytes(sink.x), columnBytes(sink.y), columnBytes(sink.interval),
                         columnBytes(sink.line), codes, names, bad, reports);
}

// Messages name an option as Python's keyword: max_series.
std::string keywordName(std::string_view name) {
    std::string keyword(name);
    for (char& c : keyword) {
        c = c == '-' ? '_' : c;
    }
    return keyword;
}

// Settings from the Python layer's options: a sequence of (name, text)
// pairs, names as in the engine's table and values as the command line
// writes them (quillfen/_replay.py makes them from the keyword arguments).
// False with a ValueError set.
bool replaySettings(PyObject* options, quillfen::ReplaySettings& settings) {
    PyObject* items = PySequence_Fast(options, "_replay(): options must be a sequence of (name, text)");
    if (items == nullptr) {
        return false;
    }
    std::vector<quillfen::OptionValue> given;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(items, i);
        const char* texts[2] = {nullptr, nullptr};
        Py_ssize_t sizes[2] = {0, 0};
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
            PyErr_SetString(PyExc_TypeError, "_replay(): options must be a sequence of (name, text)");
            Py_DECREF(items);
            return false;
        }
        for (Py_ssize_t k = 0; k < 2; ++k) {
            // Valid as long as the tuple, which items holds.
            texts[k] = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item, k), &sizes[k]);
            if (texts[k] == nullptr) {
                Py_DECREF(items);
                return false;
            }
        }
        given.push_back(
            quillfen::OptionValue{std::string_view(texts[0], static_cast<std::size_t>(sizes[0])),
                                  std::string_view(texts[1], static_cast<std::size_t>(sizes[1]))});
    }
    std::string error = quillfen::readReplayOptions(given, settings, keywordName);
    Py_DECREF(items);
    if (!error.empty()) {
        raiseValueError("replay(): " + error);
        return false;
    }
    return true;
}

// The engine's table of options, for the Python layer: a tuple of (name,
// kind, value name, default, choices, help) of str.
PyObject* nativeReplayOptions(PyObject*, PyObject*) {
    const std::vector<quillfen::ReplayOption>& table = quillfen::replayOptions();
    PyObject* rows = PyTuple_New(static_cast<Py_ssize_t>(table.size()));
    for (std::size_t i = 0; rows != nullptr && i < table.size(); ++i) {
        const quillfen::ReplayOption& o = table[i];
        const std::string_view kind = quillfen::kindName(o.kind);
        PyObject* row = Py_BuildValue("(s#s#s#s#s#s#)", o.name.data(), static_cast<Py_ssize_t>(o.name.size()),
                                      kind.data(), static_cast<Py_ssize_t>(kind.size()), o.valueName.data(),
                                      static_cast<Py_ssize_t>(o.valueName.size()), o.defaultValue.data(),
                                      static_cast<Py_ssize_t>(o.defaultValue.size()), o.choices.data(),
                                      static_cast<Py_ssize_t>(o.choices.size()), o.help.data(),
                                      static_cast<Py_ssize_t>(o.help.size()));
        if (row == nullptr) {
            Py_CLEAR(rows);
            break;
        }
        PyTuple_SET_ITEM(rows, static_cast<Py_ssize_t>(i), row);
    }
    return rows;
}

// _replay(path, shown, options): the file at path (bytes) replayed by the
// engine with the options ((name, text) pairs), its messages naming it as
// path does; shown is the path as the caller gave it, for an OSError.
PyObject* nativeReplay(PyObject*, PyObject* args) {
    PyObject* path = nullptr;
    PyObject* shown = nullptr;
    PyObject* options = nullptr;
    if (!PyArg_ParseTuple(args, "O!OO:_replay", &PyBytes_Type, &path, &shown, &options)) {
        return nullptr;
    }
    quillfen::ReplaySettings settings;
    if (!replaySettings(options, settings)) {
        return nullptr;
    }
    const char* file = PyBytes_AS_STRING(path);
    settings.inputName.assign(file, static_cast<std::size_t>(PyBytes_GET_SIZE(path)));

    ColumnSink sink;
    sink.withSeries = settings.seriesGiven;
    int openError = 0;
    int readError = 0;
    int status = 0;
    bool outOfMemory = false;
    Py_BEGIN_ALLOW_THREADS {
        const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) {
            openError = errno;
        } else if (fstat(fd, &st) != 0) {
            openError = errno;
        } else if (S_ISDIR(st.st_mode)) {
            // A read would only refuse it later.
            openError = EISDIR;
        }
        if (openError == 0) {
            std::lock_guard<std::mutex> lock(g_windowLock);
            g_windowHolder = nullptr;
            try {
                // Read in pieces: a recording of any size takes only the
                // memory of its results.
                quillfen::ReplayDriver driver(settings, &::add, &::clear, sink);
                readError = driver.readFrom(fd, status);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            // The engine leaves its last series in the window.
            ::clear();
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Py_END_ALLOW_THREADS

        if (openError != 0 || readError != 0) {
        errno = openError != 0 ? openError : readError;
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, shown);
    }
    if (outOfMemory) {
        return PyErr_NoMemory();
    }
    if (status == 2) {
        raiseValueError(sink.lastReport);
        return nullptr;
    }
    if (status == 1 && !settings.keepGoing) {
        raiseValueError(sink.badLines.back().second);
        return nullptr;
    }
    return replayColumns(sink);
}

// _unix_seconds(seconds, fraction, digits, out): for each i, the double
// nearest seconds[i] + fraction[i] / 10**digits, NaN where seconds[i] is
// the lowest int64 (NaT); int64 columns in, float64 out, of one length.
PyObject* nativeUnixSeconds(PyObject*, PyObject* args) {
    PyObject* secondsObject = nullptr;
    PyObject* fractionObject = nullptr;
    PyObject* outObject = nullptr;
    int digits = 0;
    if (!PyArg_ParseTuple(args, "OOiO:_unix_seconds", &secondsObject, &fractionObject, &digits, &outObject)) {
        return nullptr;
    }
    if (digits < 0 || digits > 18) {
        PyErr_SetString(PyExc_ValueError, "_unix_seconds(): digits must be 0 to 18");
        return nullptr;
    }
    Py_buffer seconds{}, fraction{}, out{};
    if (!takeBuffer(secondsObject, &seconds, "seconds", sizeof(std::int64_t), false)) {
        return nullptr;
    }
    if (!takeBuffer(fractionObject, &fraction, "fraction", sizeof(std::int64_t), false)) {
        PyBuffer_Release(&seconds);
        return nullptr;
    }
    if (!takeBuffer(outObject, &out, "out", sizeof(double), true)) {
        PyBuffer_Release(&seconds);
        PyBuffer_Release(&fraction);
        return nullptr;
    }
    const bool sameLength = seconds.len == fraction.len && seconds.len == out.len;
    bool fractionValid = true;
    if (sameLength) {
        const auto* s = static_cast<const std::int64_t*>(seconds.buf);
        const auto* f = static_cast<const std::int64_t*>(fraction.buf);
        auto* o = static_cast<double*>(out.buf);
        const Py_ssize_t n = seconds.len / static_cast<Py_ssize_t>(sizeof(std::int64_t));
        Py_BEGIN_ALLOW_THREADS char text[20];
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (s[i] == INT64_MIN) {
                o[i] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            // The fraction as its digits, zero-padded: the program's rule reads these.
            std::int64_t rest = f[i];
            if (rest < 0) {
                fractionValid = false;
                break;
            }
            for (int d = digits; d-- > 0;) {
                text[d] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            if (rest != 0 || !quillfen::unixSeconds(
                                 s[i], std::string_view(text, static_cast<std::size_t>(digits)), o[i])) {
                fractionValid = false;
                break;
            }
        }
        Py_END_ALLOW_THREADS
    }
    PyBuffer_Release(&seconds);
    PyBuffer_Release(&fraction);
    PyBuffer_Release(&out);
    if (!sameLength || !fractionValid) {
        PyErr_SetString(PyExc_ValueError,
                        "_unix_seconds(): columns of one length, fractions of digits digits");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// The windows of a stream's series, as a capsule the Python class holds.
constexpr const char* kStreamCapsule = "quillfen._native.stream";

void freeStream(PyObject* capsule) {
    auto* windows = static_cast<quillfen::SeriesWindows*>(PyCapsule_GetPointer(capsule, kStreamCapsule));
    {
        // A stream made later at the same address must not take the window as its own.
        WindowLock lock;
        if (g_windowHolder == windows) {
            g_windowHolder = nullptr;
        }
    }
    delete windows;
}

quillfen::SeriesWindows* streamOf(PyObject* capsule) {
    return static_cast<quillfen::SeriesWindows*>(PyCapsule_GetPointer(capsule, kStreamCapsule));
}

// _stream_new(rise): a stream's windows; rise as in _intervals.
PyObject* nativeStreamNew(PyObject*, PyObject* arg) {
    const double rise = PyFloat_AsDouble(arg);
    if (rise == -1.0 && PyErr_Occurred()) {
        return nullptr;
    }
    auto* windows = new (std::nothrow) quillfen::SeriesWindows(&::add, &::clear);
    if (windows == nullptr) {
        return PyErr_NoMemory();
    }
    windows->setClearOnRise(rise);
    PyObject* capsule = PyCapsule_New(windows, kStreamCapsule, freeStream);
    if (capsule == nullptr) {
        delete windows;
    }
    return capsule;
}

// _stream_add(stream, number, x, y) -> float: the sample added to that
// series of the stream, in the library's window under the process' lock.
PyObject* nativeStreamAdd(PyObject*, PyObject* args) {
    PyObject* capsule = nullptr;
    Py_ssize_t number = 0;
    double x = 0.0;
    double y = 0.0;
    if (!PyArg_ParseTuple(args, "Ondd:_stream_add", &capsule, &number, &x, &y)) {
        return nullptr;
    }
    quillfen::SeriesWindows* windows = streamOf(capsule);
    if (windows == nullptr) {
        return nullptr;
    }
    if (number < 0) {
        PyErr_SetString(PyExc_ValueError, "_stream_add(): number must be at least 0");
        return nullptr;
    }
    double interval = 0.0;
    try {
        WindowLock lock;
        if (g_windowHolder != windows) {
            // Another caller used the window since: its samples are not ours.
            windows->release();
            g_windowHolder = windows;
        }
        interval = windows->add(static_cast<std::size_t>(number), x, y);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return PyFloat_FromDouble(interval);
}

// _stream_clear(stream, number): forgets that series' samples.
PyObject* nativeStreamClear(PyObject*, PyObject* args) {
    PyObject* capsule = nullptr;
    Py_ssize_t number = 0;
    if (!PyArg_ParseTuple(args, "On:_stream_clear", &capsule, &number)) {
        return nullptr;
    }
    quillfen::SeriesWindows* windows = streamOf(capsule);
    if (windows == nullptr) {
        return nullptr;
    }
    {
        WindowLock lock;
        if (g_windowHolder != windows) {
            windows->release();
            g_windowHolder = windows;
        }
        windows->clear(static_cast<std::size_t>(number));
    }
    Py_RETURN_NONE;
}

PyMethodDef kMethods[] = {
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(nativeAdd)), METH_FASTCALL,
     "add(x, y) -> float: records the sample in the process-wide window and returns the interval."},
    {"clear", nativeClear, METH_NOARGS, "clear(): empties the process-wide window."},
    {"_intervals", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(nativeIntervals)),
     METH_FASTCALL, "_intervals(x, y, codes, out, rise): the loop behind quillfen.intervals()."},
    {"_replay", nativeReplay, METH_VARARGS,
     "_replay(path, name, options): the engine behind quillfen.replay()."},
    {"_unix_seconds", nativeUnixSeconds, METH_VARARGS,
     "_unix_seconds(seconds, fraction, digits, out): times as the replay program reads them."},
    {"_stream_new", nativeStreamNew, METH_O, "_stream_new(rise): the windows behind quillfen.SeriesWindows."},
    {"_stream_add", nativeStreamAdd, METH_VARARGS, "_stream_add(stream, number, x, y) -> float."},
    {"_stream_clear", nativeStreamClear, METH_VARARGS, "_stream_clear(stream, number)."},
    {"_replay_options", nativeReplayOptions, METH_NOARGS,
     "_replay_options(): the engine's table of options, (name, kind, value, default, choices, help) each."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "quillfen._native",
    "The library's entries, and what quillfen.intervals() and quillfen.replay() run.",
    -1,
    kMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__native(void) {
    PyObject* module = PyModule_Create(&kModule);
    if (module != nullptr && PyModule_AddStringConstant(module, "library_version", QUILLFEN_VERSION) != 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
