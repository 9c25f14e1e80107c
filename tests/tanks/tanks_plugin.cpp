// A plugin of tanks_plugins_host.c, built with -fvisibility=hidden: its
// entry adds a sample to a tank of its own quillfen::Tanks. Two of them in
// one process share the record of the library's window.
#include "quillfen_tanks.hpp"

extern "C" __attribute__((visibility("default"))) double QUILLFEN_PLUGIN_ENTRY(const char* tank, double x,
                                                                               double y) {
    static quillfen::Tanks<> tanks(add, clear);
    return tanks.add(tank, x, y);
}
