/*
 * Two plugins (tanks_plugin.cpp, built twice with -fvisibility=hidden),
 * each with its own quillfen::Tanks on the one library, loaded into one
 * program: their samples interleaved, each tank must get its own series'
 * bits, which it does only if both share one record of the library's
 * window. Loaded with RTLD_LOCAL or RTLD_GLOBAL.
 *
 * usage: quillfen_tanks_plugins_host PLUGIN_A PLUGIN_B local|global
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef double (*plugin_add_fn)(const char *tank, double x, double y);

static plugin_add_fn load(const char *path, const char *entry, int scope) {
    void *plugin = dlopen(path, RTLD_NOW | scope);
    void *found = plugin != NULL ? dlsym(plugin, entry) : NULL;
    plugin_add_fn add;
    if (found == NULL) {
        fprintf(stderr, "%s: %s\n", path, dlerror());
        return NULL;
    }
    memcpy(&add, &found, sizeof add);
    return add;
}

static uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

int main(int argc, char **argv) {
    static const double expected[] = {7200.0, 1800.0, 699.9999999999977, 190.00000000000068};
    plugin_add_fn north, south;
    double got[4];
    int scope, i, wrong = 0;
    if (argc != 4 || (strcmp(argv[3], "local") != 0 && strcmp(argv[3], "global") != 0)) {
        fprintf(stderr, "usage: %s PLUGIN_A PLUGIN_B local|global\n", argv[0]);
        return 2;
    }
    scope = strcmp(argv[3], "global") == 0 ? RTLD_GLOBAL : RTLD_LOCAL;
    if ((north = load(argv[1], "tanks_plugin_a_add", scope)) == NULL ||
        (south = load(argv[2], "tanks_plugin_b_add", scope)) == NULL) {
        return 1;
    }
    got[0] = north("north", 0.0, 0.9);
    got[1] = south("south", 0.0, 0.3);
    got[2] = north("north", 100.0, 0.8);
    got[3] = south("south", 10.0, 0.29);
    printf("%.17g %.17g %.17g %.17g\n", got[0], got[1], got[2], got[3]);
    for (i = 0; i < 4; ++i) {
        if (bits_of(got[i]) != bits_of(expected[i])) {
            fprintf(stderr, "call %d: %.17g, expected %.17g\n", i + 1, got[i], expected[i]);
            ++wrong;
        }
    }
    return wrong == 0 ? 0 : 1;
}
