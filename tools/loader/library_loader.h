// Loads the library at run time and resolves its two entries by name, the
// way a host program meets it.
#ifndef QUILLFEN_LIBRARY_LOADER_H
#define QUILLFEN_LIBRARY_LOADER_H

#include <string>

#include "quillfen.h"

namespace quillfen {

class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary();

    // On failure returns false and leaves the loader's reason in error.
    // On Windows the path is UTF-8.
    bool open(const std::string& path, std::string& error);

    quillfen_add_fn add = nullptr;
    quillfen_clear_fn clear = nullptr;

  private:
    void* handle = nullptr;
};

// The names under which the two entries are exported on this platform.
const char* addExportName();
const char* clearExportName();

// The library's file name (its SONAME on ELF systems).
const char* libraryFileName();

// Where the library is by default: beside the running program, or in the
// library folder of the prefix it is installed in (lib/ next to its bin/).
// Empty, with the reason in error, when the program cannot find its own
// path. Paths are UTF-8 on Windows too.
std::string defaultLibraryPath(std::string& error);

#if defined(_WIN32)
// UTF-8 to and from the UTF-16 of the wide Windows calls.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
#endif

}  // namespace quillfen

#endif
