// quillfen._native: the library's add() and clear() for Python, and the loop
// behind quillfen.intervals(), which runs over whole arrays with the GIL
// released. The arithmetic is the shipped library's: this module links
// libquillfen.so.1 and passes its entries to SeriesWindows.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <mutex>
#include <new>
#include <vector>

#include "quillfen.h"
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
        ::add(values[0], values[1], &interval);
    }
    return PyFloat_FromDouble(interval);
}

PyObject* nativeClear(PyObject*, PyObject*) {
    {
        WindowLock lock;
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

// _intervals(x, y, codes, out): x, y and out float64, codes intp numbered
// densely from 0 or None for one series; all of one length.
PyObject* nativeIntervals(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 4) {
        PyErr_Format(PyExc_TypeError, "_intervals() takes 4 arguments, %zd given", nargs);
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
            quillfen::SeriesWindows windows(&::add, &::clear);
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

PyMethodDef kMethods[] = {
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(nativeAdd)), METH_FASTCALL,
     "add(x, y) -> float: records the sample in the process-wide window and returns the interval."},
    {"clear", nativeClear, METH_NOARGS, "clear(): empties the process-wide window."},
    {"_intervals", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(nativeIntervals)),
     METH_FASTCALL, "_intervals(x, y, codes, out): the loop behind quillfen.intervals()."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "quillfen._native",
    "The library's entries, and the loop behind quillfen.intervals().",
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
