#include "library_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>

// The library folder relative to the program folder in an installed prefix.
#ifndef QUILLFEN_LIBDIR_FROM_BINDIR
#define QUILLFEN_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace quillfen {

namespace {

std::string programDirectory() {
#if defined(_WIN32)
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n < MAX_PATH ? n : 0);
    const auto slash = path.find_last_of("\\/");
#else
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    std::string path(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool fileExists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

}  // namespace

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

std::string defaultLibraryPath() {
    const std::string dir = programDirectory();
    const std::string beside = dir + "/" + libraryFileName();
    if (fileExists(beside)) {
        return beside;
    }
    const std::string installed = dir + "/" QUILLFEN_LIBDIR_FROM_BINDIR "/" + libraryFileName();
    return fileExists(installed) ? installed : beside;
}

#if defined(_WIN32)

LoadedLibrary::~LoadedLibrary() {
    if (handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle));
    }
}

bool LoadedLibrary::open(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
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
