/*
 * Finds the shared library on disk, loads it and resolves its two entries into function pointers.
 * defaultLibraryPath derives a path from the running program's own location, and
 * LoadedLibrary::open takes that path or one the caller chose. The pointers may be called once
 * open has returned true and stay valid while the object lives, since its destructor unloads the
 * library. Paths are UTF-8 throughout; on Windows widen and narrow convert them at the system
 * calls.
 */
#include "library_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

// The library folder relative to the program folder in an installed prefix.
#ifndef QUILLFEN_LIBDIR_FROM_BINDIR
#define QUILLFEN_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace quillfen {

#if defined(_WIN32)

// The first call has no output buffer and just returns the length needed; the second fills a
// string of that size. The input length is passed explicitly, so no terminator is counted or
// written.
std::wstring widen(const std::string& utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return std::string();
    }
    // Measured first and filled second, as in widen. The two trailing null arguments are required:
    // CP_UTF8 accepts no default character.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

#endif

namespace {

#if defined(_WIN32)

// The program's own path as UTF-8, however long; empty if Windows will not say.
std::string programPath(std::string& error) {
    // A path of the \\?\ form may reach 32767 characters.
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        // Sizes double from 260 (MAX_PATH): seven doublings give 33280, enough for the longest
        // path.
        std::wstring buffer(size, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (n == 0) {
            error = "GetModuleFileName failed with error " + std::to_string(GetLastError());
            return std::string();
        }
        // A path that fits returns its length without the terminator, so less than size; a
        // truncated one returns size itself and goes round again.
        if (n < size) {
            buffer.resize(n);
            return narrow(buffer);
        }
    }
    error = "GetModuleFileName gives no path that fits in 65536 characters";
    return std::string();
}

#else

// The program's own path; empty if the system will not say. Without /proc
// (some containers, chroots and sandboxes) the name the program was started
// by still names it: execve resolved it, a relative one against the folder
// that is current until the program changes it, which none of ours does.
std::string programPath(std::string& error) {
    // readlink neither terminates the text nor reports truncation. The length is therefore taken
    // from n, and a completely filled buffer counts as cut off.
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // Saved now because the calls below may overwrite errno. When readlink did not fail there is
    // no errno to report, so ENAMETOOLONG stands in.
    const int reason = n < 0 ? errno : ENAMETOOLONG;
#if defined(__linux__)
    // getauxval returns 0 when the entry is absent, which becomes the null pointer tested below.
    // realpath then makes the name absolute and resolves its links.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    if (started != nullptr && started[0] != '\0' && realpath(started, resolved) != nullptr) {
        return resolved;
    }
#endif
    error = std::string("cannot read /proc/self/exe: ") + std::strerror(reason);
    return std::string();
}

#endif

// Tests by opening for reading, so a file this process may not read counts as absent.
bool fileExists(const std::string& path) {
#if defined(_WIN32)
    std::FILE* f = _wfopen(widen(path).c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (f != nullptr) {
        std::fclose(f);
        return true;
    }
    return false;
}

}  // namespace

// The 32-bit x86 stdcall name carries the bytes of its arguments: two doubles and a pointer make 8
// + 8 + 4 = 20. A change to the signature changes this name too.
const char* addExportName() {
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
    return "_add@20";
#else
    return "add";
#endif
}

const char* clearExportName() {
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
    return "_clear@0";
#else
    return "clear";
#endif
}

const char* libraryFileName() {
    return QUILLFEN_LIBRARY_FILE_NAME;
}

std::string defaultLibraryPath(std::string& error) {
    const std::string program = programPath(error);
#if defined(_WIN32)
    const auto slash = program.find_last_of("\\/");
#else
    const auto slash = program.rfind('/');
#endif
    // Never the current folder in its stead: anyone may have put a library there.
    if (slash == std::string::npos) {
        // programPath has already given its reason if it failed; this text is for a path without a
        // separator. The test relies on the caller passing error in empty.
        if (error.empty()) {
            error = "the program's own path '" + program + "' names no folder";
        }
        return std::string();
    }
#if defined(_WIN32)
    const char* separator = "\\";
#else
    const char* separator = "/";
#endif
    // The separator stays on: /opt/q/bin/prog gives /opt/q/bin/, and the installed candidate
    // starts with /opt/q/bin/../lib/.
    const std::string dir = program.substr(0, slash + 1);
    const std::string beside = dir + libraryFileName();
    if (fileExists(beside)) {
        return beside;
    }
    const std::string installed = dir + QUILLFEN_LIBDIR_FROM_BINDIR + separator + libraryFileName();
    // With neither file present the path beside the program is returned, so it is open that fails,
    // naming a concrete place.
    return fileExists(installed) ? installed : beside;
}

#if defined(_WIN32)

LoadedLibrary::~LoadedLibrary() {
    if (handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle));
    }
}

bool LoadedLibrary::open(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryW(widen(path).c_str());
    if (module == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    // Stored before the exports are checked, so that the destructor still frees a library that
    // lacks one.
    handle = module;
    add = reinterpret_cast<quillfen_add_fn>(reinterpret_cast<void*>(GetProcAddress(module, addExportName())));
    clear = reinterpret_cast<quillfen_clear_fn>(
        reinterpret_cast<void*>(GetProcAddress(module, clearExportName())));
    if (add == nullptr || clear == nullptr) {
        error = std::string("no export named ") + (add == nullptr ? addExportName() : clearExportName());
        return false;
    }
    return true;
}

#else

LoadedLibrary::~LoadedLibrary() {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

bool LoadedLibrary::open(const std::string& path, std::string& error) {
    // A bare file name would send dlopen to the system search path instead.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved functions fail here, not in the middle of a later call. RTLD_LOCAL
    // keeps names as common as add and clear from being used to resolve symbols of libraries
    // loaded afterwards.
    handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
        return false;
    }
    add = reinterpret_cast<quillfen_add_fn>(dlsym(handle, addExportName()));
    clear = reinterpret_cast<quillfen_clear_fn>(dlsym(handle, clearExportName()));
    if (add == nullptr || clear == nullptr) {
        error = std::string("no export named ") + (add == nullptr ? addExportName() : clearExportName());
        return false;
    }
    return true;
}

#endif

}  // namespace quillfen
