// quillfen_tanks.hpp - many series (tanks) by key, each with a window of its
// own, on the library's one window. Header only, C++17; the method is
// quillfen_tanks.h's.
//
//     quillfen::Tanks<> tanks(add, clear);            // keys are std::string
//     double next = tanks.add("north", 0.0, 0.9);
//
// A tank is one series. Every Tanks in the process shares one record of
// what the library's window holds, and one lock around its calls: several
// may be used side by side, from several threads, on one library or on
// copies of it loaded under other names, and from several shared objects
// (plugins) of one process, whatever their visibility. The process has one
// window: nothing else may call add() or clear() while tanks are in use.
//
// The record is the variable quillfen_tanks_record_v1, which every object
// using Tanks defines and exports, even when built with -fvisibility=hidden;
// on ELF systems (Linux, the BSDs) the first of it in the loader's list of
// the process' objects is the one every Tanks uses, found by name at run
// time (dlopen with RTLD_NOLOAD, dlsym), so plugins loaded with RTLD_LOCAL
// share it too, and the object that holds it is never unloaded. Link with
// ${CMAKE_DL_LIBS} (-ldl) where the C library does not hold dlopen (glibc
// before 2.34). A version script that makes every other symbol local must
// keep this one global. Elsewhere (Windows DLLs, macOS) each shared object
// has a record of its own: there, call Tanks from one shared object only.
#ifndef QUILLFEN_TANKS_HPP
#define QUILLFEN_TANKS_HPP

#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "quillfen_tanks.h"

#if defined(__ELF__) && defined(__has_include)
#if __has_include(<dlfcn.h>) && __has_include(<link.h>)
#include <dlfcn.h>
#include <link.h>
#define QUILLFEN_TANKS_FIND_BY_NAME 1
#endif
#endif

namespace quillfen::detail {
// Changes of its layout take a new name.
struct TanksRecord {
    std::mutex lock;
    quillfen_tanks window{};
};
}  // namespace quillfen::detail

extern "C" {
#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
inline quillfen::detail::TanksRecord quillfen_tanks_record_v1;
}

namespace quillfen {

namespace detail {
// The process' record: the first object in the loader's list that exports
// it, which every object's search finds alike.
inline TanksRecord* findTanksRecord() {
#if defined(QUILLFEN_TANKS_FIND_BY_NAME)
    std::vector<std::string> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* names) {
            static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name ? info->dlpi_name
                                                                                        : "");
            return 0;
        },
        &objects);
    for (const std::string& name : objects) {
        // The program itself is named "": its handle is the global scope.
        const char* path = name.empty() ? nullptr : name.c_str();
        void* object = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
        if (object == nullptr) {
            continue;
        }
        void* found = dlsym(object, "quillfen_tanks_record_v1");
        if (found != nullptr) {
            // Whoever holds the record stays loaded.
            dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }
        dlclose(object);
        if (found != nullptr) {
            return static_cast<TanksRecord*>(found);
        }
    }
#endif
    return &quillfen_tanks_record_v1;
}

inline TanksRecord& tanksRecord() {
    static TanksRecord* const record = findTanksRecord();
    return *record;
}
}  // namespace detail

template <class Key = std::string>
class Tanks {
    // const char* keys would compare addresses, so "north" read from two
    // lines would be two tanks.
    static_assert(!std::is_pointer<Key>::value,
                  "a pointer key compares addresses, not text: use std::string");

  public:
    Tanks(quillfen_add_fn add, quillfen_clear_fn clear) : add_(add), clear_(clear) {}

    // Adds the sample to the tank (a new key starts an empty one) and
    // returns the interval add() wrote.
    double add(const Key& tank, double x, double y) {
        detail::TanksRecord& record = detail::tanksRecord();
        std::lock_guard<std::mutex> hold(record.lock);
        record.window.add = add_;
        record.window.clear = clear_;
        return quillfen_tank_add(&record.window, &tanks_[tank], x, y);
    }

    // Forgets the tank; its next sample starts a new series.
    void clear(const Key& tank) {
        std::lock_guard<std::mutex> hold(detail::tanksRecord().lock);
        tanks_.erase(tank);
    }

  private:
    quillfen_add_fn add_;
    quillfen_clear_fn clear_;
    std::map<Key, quillfen_tank> tanks_;
};

}  // namespace quillfen

#endif
