/*
 * quillfen.h - the whole contract between a host and the Quillfen library.
 *
 * The host reports each observation of a falling level with add(); the
 * library keeps the last ten, fits a least-squares line through them and
 * writes back how long to wait before looking again: the time until the
 * line reaches the level 0.1, counted from the new sample's time coordinate.
 *
 *  - Units: x is a time coordinate in whatever unit the host uses; the
 *    interval written to *out is in that same unit.
 *  - Range: every result lies between 60 and the ceiling of the band that
 *    the new level y falls in (300 below 0.15 or not a number, 600 below
 *    0.2, 1800 below 0.5, 7200 otherwise). It is never infinite or NaN.
 *  - State: one window of samples for the whole process. clear() forgets
 *    it so that a new series can begin.
 *  - Threads: there is no lock; calls of add() and clear() must not overlap.
 *  - A null out: the sample is still recorded and nothing is written.
 *
 * On 32-bit Windows both functions use the standard-call convention and
 * Quillfen.dll exports them as "_add@20" (ordinal 1) and "_clear@0"
 * (ordinal 2). Elsewhere they are exported as plain "add" and "clear", on
 * Linux in the version node QUILLFEN_1.0.
 *
 * QUILLFEN_STATIC: define it only where the library's own sources are
 * compiled into the program itself, so that no import or export attribute
 * is applied (the library's unit tests and fuzz targets do this, and the
 * 32-bit DLL, whose exports come from a .def file). No build ships a static
 * library; a host using the shared library or DLL never defines it.
 */
#ifndef QUILLFEN_H
#define QUILLFEN_H

/*
 * The version of this header and of the library it came with, for hosts to
 * test at compile time (#if QUILLFEN_VERSION_MAJOR == 1). A new minor version
 * only adds; a new major version is a new soname and a new DLL contract.
 */
#define QUILLFEN_VERSION_MAJOR 1
#define QUILLFEN_VERSION_MINOR 0
#define QUILLFEN_VERSION_PATCH 0
#define QUILLFEN_VERSION "1.0.0"

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define QUILLFEN_CALL __stdcall
#else
#define QUILLFEN_CALL
#endif

#if defined(QUILLFEN_STATIC)
#define QUILLFEN_API
#elif defined(_WIN32)
#if defined(QUILLFEN_BUILDING)
#define QUILLFEN_API __declspec(dllexport)
#else
#define QUILLFEN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QUILLFEN_API __attribute__((visibility("default")))
#else
#define QUILLFEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Records the sample (x, y) and writes the interval until the next check. */
QUILLFEN_API void QUILLFEN_CALL add(double x, double y, double *out);

/* Forgets every sample; the next add() starts a new series. */
QUILLFEN_API void QUILLFEN_CALL clear(void);

/* Function-pointer types for hosts that resolve the entries at run time. */
typedef void(QUILLFEN_CALL *quillfen_add_fn)(double x, double y, double *out);
typedef void(QUILLFEN_CALL *quillfen_clear_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLFEN_H */
