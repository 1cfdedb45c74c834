// PROGRAM FOLDER: writes the files a user meets from elsewhere that the
// tests use, one file each: the fuzz targets' seed corpus, and the files of
// the memory bench.
#include <cstdio>
#include <string>

#include "tests/support/foreign.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const testwav::ForeignFile &f : testwav::foreignFiles())
        testwav::writeFile(std::string(argv[1]) + "/" + f.name + ".wav", f.bytes);
    return 0;
}
