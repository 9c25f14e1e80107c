// quillfen_tanks.hpp - many tanks by key, each with a window of its own, on
// the library's one window. Header only; the method is quillfen_tanks.h's.
//
//     quillfen::Tanks<> tanks(add, clear);            // keys are std::string
//     double next = tanks.add("north", 0.0, 0.9);
//
// Threads: the process has one window. A Tanks takes a lock around each of
// its calls, so one Tanks may be shared by threads; nothing else may call
// add() or clear() meanwhile, another Tanks included.
#ifndef QUILLFEN_TANKS_HPP
#define QUILLFEN_TANKS_HPP

#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "quillfen_tanks.h"

namespace quillfen {

template <class Key = std::string>
class Tanks {
    // const char* keys would compare addresses, so "north" read from two
    // lines would be two tanks.
    static_assert(!std::is_pointer<Key>::value,
                  "a pointer key compares addresses, not text: use std::string");

  public:
    Tanks(quillfen_add_fn add, quillfen_clear_fn clear) { quillfen_tanks_init(&window_, add, clear); }
    Tanks(const Tanks&) = delete;
    Tanks& operator=(const Tanks&) = delete;

    // Adds the sample to the tank (a new key starts an empty one) and
    // returns the interval add() wrote.
    double add(const Key& tank, double x, double y) {
        std::lock_guard<std::mutex> hold(lock_);
        return quillfen_tank_add(&window_, &tanks_[tank], x, y);
    }

    // Forgets the tank; its next sample starts a new series.
    void clear(const Key& tank) {
        std::lock_guard<std::mutex> hold(lock_);
        tanks_.erase(tank);
    }

  private:
    std::mutex lock_;
    quillfen_tanks window_;
    std::map<Key, quillfen_tank> tanks_;
};

}  // namespace quillfen

#endif
