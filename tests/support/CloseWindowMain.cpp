// Asks an X window to close as a window manager does (WM_DELETE_WINDOW): for the demo, which
// runs without a window manager.
//
//   quillmere_close_window <window id>

#include "support/WindowClose.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        return 2;
    }
    const unsigned long window = std::strtoul(argv[1], nullptr, 0);
    if (window == 0 || !SendDeleteWindow(uint32_t(window))) {
        std::fprintf(stderr, "could not ask window %s to close\n", argv[1]);
        return 1;
    }
    return 0;
}
