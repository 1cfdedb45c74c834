// zuvi-fuzz-seeds FOLDER: writes the fuzz targets' seed corpus, the files a
// user meets from elsewhere that the tests use, one file each.
#include <cstdio>
#include <string>

#include "foreign.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuvi-fuzz-seeds FOLDER\n");
        return 2;
    }
    for (const testwav::ForeignFile &f : testwav::foreignFiles())
        testwav::writeFile(std::string(argv[1]) + "/" + f.name + ".wav", f.bytes);
    return 0;
}
