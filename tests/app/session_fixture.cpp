// The helper of the session on a real display:
//   session_fixture sounds DIR      writes DIR/take.wav and DIR/reversed.wav,
//                                   the same sound with its frames reversed
//   session_fixture trace PNG X Y W H
//                                   looks at the rectangle of a screenshot and
//                                   says how many of its columns hold trace
//                                   pixels (black) and which rows they span;
//                                   exit status 0 when the trace spans the
//                                   width and both halves of the height
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/testwav.h"

namespace {

// A second of 16-bit mono that rises in loudness, so that its reverse is
// plainly another sound.
int writeSounds(const std::string &folder) {
    const int frames = 11025;
    std::vector<int16_t> samples(frames);
    for (int f = 0; f < frames; ++f) {
        double loudness = 2000.0 + 28000.0 * f / frames;
        samples[f] = static_cast<int16_t>(loudness * std::sin(f * 2 * M_PI * 220 / 11025.0));
    }
    testwav::Bytes forward, backward;
    for (int f = 0; f < frames; ++f) {
        testwav::putLittle16(forward, static_cast<uint16_t>(samples[f]));
        testwav::putLittle16(backward, static_cast<uint16_t>(samples[frames - 1 - f]));
    }
    testwav::writeFile(folder + "/take.wav", testwav::pcmWave(1, 11025, 16, forward));
    testwav::writeFile(folder + "/reversed.wav", testwav::pcmWave(1, 11025, 16, backward));
    return 0;
}

int lookForTrace(const char *png, int x0, int y0, int w, int h) {
    QImage shot(png);
    if (shot.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", png);
        return 2;
    }
    int columns = 0, top = h, bottom = -1;
    for (int x = x0; x < x0 + w && x < shot.width(); ++x) {
        bool any = false;
        for (int y = y0; y < y0 + h && y < shot.height(); ++y) {
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0) {
                any = true;
                top = std::min(top, y - y0);
                bottom = std::max(bottom, y - y0);
            }
        }
        columns += any;
    }
    std::printf("trace in %d of %d columns, rows %d to %d of %d\n", columns, w, top, bottom, h);
    bool spans = columns >= w * 9 / 10 && top < h / 2 && bottom > h / 2;
    return spans ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "sounds" && argc == 3)
        return writeSounds(argv[2]);
    if (what == "trace" && argc == 7)
        return lookForTrace(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                            std::atoi(argv[6]));
    std::fprintf(stderr, "usage: session_fixture sounds DIR | trace PNG X Y W H\n");
    return 2;
}
