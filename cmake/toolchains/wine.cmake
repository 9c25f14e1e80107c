# Test programs for Windows run under Wine, each build tree with its own
# prefix so that nothing depends on the user's ~/.wine. Wine needs no display
# for console programs; the overrides keep it from offering to install its
# .NET and HTML engines when it creates the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
