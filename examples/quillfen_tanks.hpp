// quillfen_tanks.hpp - many tanks by key, each with a window of its own, on
// the library's one window. Header only, C++17; the method is
// quillfen_tanks.h's.
//
//     quillfen::Tanks<> tanks(add, clear);            // keys are std::string
//     double next = tanks.add("north", 0.0, 0.9);
//
// Every Tanks in the program shares one record of what the library's window
// holds, and one lock around its calls: several may be used side by side,
// from several threads, on one library or on copies of it loaded under
// other names. The process has one window: nothing else may call add() or
// clear() while tanks are in use.
#ifndef QUILLFEN_TANKS_HPP
#define QUILLFEN_TANKS_HPP

#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "quillfen_tanks.h"

namespace quillfen {

namespace detail {
// One of each for the program, whatever the key types.
inline std::mutex tanksLock;
inline quillfen_tanks tanksWindow{};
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
        std::lock_guard<std::mutex> hold(detail::tanksLock);
        detail::tanksWindow.add = add_;
        detail::tanksWindow.clear = clear_;
        return quillfen_tank_add(&detail::tanksWindow, &tanks_[tank], x, y);
    }

    // Forgets the tank; its next sample starts a new series.
    void clear(const Key& tank) {
        std::lock_guard<std::mutex> hold(detail::tanksLock);
        tanks_.erase(tank);
    }

  private:
    quillfen_add_fn add_;
    quillfen_clear_fn clear_;
    std::map<Key, quillfen_tank> tanks_;
};

}  // namespace quillfen

#endif
