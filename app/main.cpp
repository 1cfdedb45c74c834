// The main window is not built yet; until it is, the program says so
// instead of pretending to start.
#include <cstdio>

int main() {
    std::fputs("zuviwin: the main window is not built yet. The engine is usable through "
               "zuvi-batch (zuvi-batch --help).\n",
               stderr);
    return 0;
}
