// Finding chunks in files laid out byte by byte, and the exact bytes that
// chunk creation and ascent produce.
#include <cstring>

#include "mmio.h"
#include "tests/platform/mmio/riff.h"

namespace mmiotest {
namespace {

// Lays out RIFF files in memory, then checks that descending and ascending report the right sizes,
// offsets and positions, and that creating chunks writes the right bytes. The search tests are
// tables of steps, run in order against one open file, where a step may refer to the chunk an
// earlier step found. The export tests go the other way: they create and fill chunks, let the
// ascents settle sizes and padding, and compare the closed file byte for byte with the expected
// layout. One of them also walks back through its own output.
FOURCC fourcc(const char *id) {
    return mmioFOURCC(id[0], id[1], id[2], id[3]);
}

// Expected layouts and written files call this separately and are then compared, so it has to give
// the same bytes each time.
Bytes fmt18() {
    return nonZeroPatternBytes(18, 9);
}

// One step of a walk through a file: a descent (with the chunk found by an
// earlier step as parent, or none) or an ascent from an earlier step's chunk.
struct Step {
    // The kind decides which fields count: an ascent uses just chunk and position, and its result
    // is expected to be 0.
    enum class Kind { descend, ascend } kind;
    UINT flags = 0;     // descend
    const char *want{}; // ckid for MMIO_FINDCHUNK, fccType for RIFF/LIST
    int chunk = -1;     // ascend: the step whose chunk to leave; descend: parent step, -1 none
    // When this is not 0, size and dataOffset are not compared, but position still is.
    MMRESULT result = 0;
    DWORD size = 0;        // found chunk's cksize
    DWORD dataOffset = 0;  // found chunk's dwDataOffset
    LONGLONG position = 0; // position after the step
};

// For RIFF and LIST, dataOffset points at the four-byte type while position lies just past it, as
// in 8 and 12. For other chunks the two are equal.
Step descend(UINT flags, const char *want, int parent, DWORD size, DWORD dataOffset,
             LONGLONG position) {
    return {Step::Kind::descend, flags, want, parent, 0, size, dataOffset, position};
}
// A failed search is expected to leave the file where it began, so position repeats the one from
// the step before.
Step notFound(UINT flags, const char *want, int parent, LONGLONG position) {
    return {Step::Kind::descend, flags, want, parent, MMIOERR_CHUNKNOTFOUND, 0, 0, position};
}
// The position is the chunk's dataOffset plus its size, rounded up to even: 20 + 17 gives 37, and
// the pad makes it 38.
Step ascend(int step, LONGLONG position) {
    return {Step::Kind::ascend, 0, nullptr, step, 0, 0, 0, position};
}

struct WalkCase {
    // This becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    Bytes file;
    LONGLONG start;
    // Steps refer to each other by index in this list, so inserting one means renumbering the
    // references after it.
    std::vector<Step> steps;
};

std::vector<WalkCase> walkCases() {
    // With its 8-byte header this takes 26 bytes, and data4 takes 12. A WAVE form holding both has
    // a size of 4 + 26 + 12 = 42 and fills 50 bytes of file.
    const Bytes fmt = chunk("fmt ", fmt18());
    const Bytes data4 = chunk("data", nonZeroPatternBytes(4, 2));
    // In plain_wave the form type ends at 12, the fmt header at 20 and its data at 38; the next
    // header ends at 46 and the samples at 50. In search_bounded_by_parent the form ends at 38, so
    // data is not found with the form as parent, yet is found at 46 without one. In nested_list
    // the LIST type sits at 20 and the list is 26 long, so leaving it lands on 46, where the fmt
    // header starts.
    return {
        {"plain_wave",
         form("RIFF", "WAVE", {fmt, data4}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 42, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 20, 20), ascend(1, 38),
          descend(MMIO_FINDCHUNK, "data", 0, 4, 46, 46), ascend(3, 50)}},
        {"odd_chunk_skipped_with_its_pad",
         form("RIFF", "WAVE", {chunk("junk", nonZeroPatternBytes(3, 1)), fmt, data4}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 54, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 32, 32), ascend(1, 50),
          descend(MMIO_FINDCHUNK, "data", 0, 4, 58, 58)}},
        {"odd_fmt_ascends_past_pad",
         form("RIFF", "WAVE", {chunk("fmt ", nonZeroPatternBytes(17, 3)), data4}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 42, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 17, 20, 20), ascend(1, 38),
          descend(MMIO_FINDCHUNK, "data", 0, 4, 46, 46)}},
        {"unknown_chunks_and_lists_skipped",
         form("RIFF", "WAVE",
              {form("LIST", "INFO", {chunk("INAM", text("abc"))}),
               chunk("fact", nonZeroPatternBytes(4, 5)), fmt,
               chunk("cue ", nonZeroPatternBytes(7, 6)), data4}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 94, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 56, 56), ascend(1, 74),
          descend(MMIO_FINDCHUNK, "data", 0, 4, 98, 98)}},
        {"search_bounded_by_parent",
         join({form("RIFF", "WAVE", {fmt}), data4}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 30, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 20, 20), ascend(1, 38),
          notFound(MMIO_FINDCHUNK, "data", 0, 38), descend(MMIO_FINDCHUNK, "data", -1, 4, 46, 46)}},
        {"data_before_fmt_not_found_forwards",
         form("RIFF", "WAVE", {data4, fmt}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 42, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 32, 32), ascend(1, 50),
          notFound(MMIO_FINDCHUNK, "data", 0, 50)}},
        {"not_riff",
         text("This is plain text, not a RIFF file at all."),
         0,
         {notFound(MMIO_FINDRIFF, "WAVE", -1, 0)}},
        {"big_endian_riff_not_found",
         join({text("RIFX"), Bytes{0, 0, 0, 4}, text("WAVE")}),
         0,
         {notFound(MMIO_FINDRIFF, "WAVE", -1, 0)}},
        {"other_form_type",
         form("RIFF", "AVI ", {chunk("fmt ", fmt18())}),
         0,
         {notFound(MMIO_FINDRIFF, "WAVE", -1, 0)}},
        {"second_riff_found_after_other_form",
         join({form("RIFF", "AVI ", {chunk("hdrl", nonZeroPatternBytes(5, 7))}),
               form("RIFF", "WAVE", {fmt})}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 30, 34, 38),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 46, 46)}},
        {"empty_file", {}, 0, {notFound(MMIO_FINDRIFF, "WAVE", -1, 0)}},
        {"truncated_riff_header",
         join({text("RIFF"), Bytes{0x10, 0}}),
         0,
         {notFound(MMIO_FINDRIFF, "WAVE", -1, 0)}},
        {"truncated_form_type",
         join({text("RIFF"), Bytes{4, 0, 0, 0}, text("WA")}),
         0,
         {notFound(MMIO_FINDRIFF, "WAVE", -1, 0)}},
        {"truncated_chunk_header",
         join({text("RIFF"), Bytes{40, 0, 0, 0}, text("WAVE"), fmt, text("data\x04")}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 40, 8, 12),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 20, 20), ascend(1, 38),
          notFound(MMIO_FINDCHUNK, "data", 0, 38)}},
        {"nested_list",
         form("RIFF", "WAVE",
              {form("LIST", "INFO", {chunk("INAM", text("abc")), chunk("ICMT", text("hi"))}), fmt,
               data4}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 76, 8, 12),
          descend(MMIO_FINDLIST, "INFO", 0, 26, 20, 24),
          descend(MMIO_FINDCHUNK, "ICMT", 1, 2, 44, 44), ascend(2, 46),
          notFound(MMIO_FINDCHUNK, "fmt ", 1, 46), ascend(1, 46),
          descend(MMIO_FINDCHUNK, "fmt ", 0, 18, 54, 54)}},
        {"find_list_skips_other_list_types",
         form("RIFF", "WAVE",
              {form("LIST", "adtl", {chunk("labl", text("x"))}),
               form("LIST", "INFO", {chunk("INAM", text("a"))})}),
         0,
         {descend(MMIO_FINDRIFF, "WAVE", -1, 48, 8, 12),
          descend(MMIO_FINDLIST, "INFO", 0, 14, 42, 46)}},
        {"no_flag_descends_where_it_stands",
         form("RIFF", "WAVE", {fmt, data4}),
         0,
         {descend(0, nullptr, -1, 42, 8, 12), descend(0, nullptr, 0, 18, 20, 20), ascend(1, 38),
          descend(0, nullptr, 0, 4, 46, 46)}},
    };
}

class WalkTest : public MmioTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, FindsWhatTheLayoutHolds) {
    const WalkCase &c = GetParam();
    const std::string name = scratch.file("walk.wav");
    writeFile(name, c.file);
    HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(mmioSeek(file, c.start, SEEK_SET), c.start);
    // One slot per step, sized up front, so a step index is also a chunk index and pointers to
    // earlier chunks stay valid. The slot of an ascent stays unused.
    std::vector<MMCKINFO> chunks(c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        MMCKINFO &ck = chunks[i];
        if (step.kind == Step::Kind::ascend) {
            // The target comes from the record an earlier descent filled in, so chunk must name a
            // descent that succeeded.
            ASSERT_EQ(mmioAscend(file, &chunks[step.chunk], 0), 0u);
        } else {
            // Filling the record with junk proves that the descent sets its output fields itself;
            // zeros would let an unset dwFlags pass.
            std::memset(&ck, 0xAB, sizeof ck);
            // A plain chunk is searched for by ckid, a RIFF or LIST by fccType. Without a flag
            // there is nothing to look for, and both fields keep their junk.
            if ((step.flags & MMIO_FINDCHUNK) != 0)
                ck.ckid = fourcc(step.want);
            else if (step.want != nullptr)
                ck.fccType = fourcc(step.want);
            // Without a parent the search is not confined to any chunk and can run on to the end
            // of the file.
            const MMCKINFO *parent = step.chunk >= 0 ? &chunks[step.chunk] : nullptr;
            ASSERT_EQ(mmioDescend(file, &ck, parent, step.flags), step.result);
            if (step.result == 0) {
                EXPECT_EQ(ck.cksize, step.size);
                EXPECT_EQ(ck.dwDataOffset, step.dataOffset);
                EXPECT_EQ(ck.dwFlags, 0u);
                if ((step.flags & MMIO_FINDCHUNK) != 0) {
                    EXPECT_EQ(ck.ckid, fourcc(step.want));
                }
                // The caller set just fccType for this search, so ckid must have been filled in by
                // the descent.
                if ((step.flags & MMIO_FINDRIFF) != 0) {
                    EXPECT_EQ(ck.ckid, fourcc("RIFF"));
                }
                if ((step.flags & MMIO_FINDLIST) != 0) {
                    EXPECT_EQ(ck.ckid, fourcc("LIST"));
                }
                if ((step.flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0) {
                    EXPECT_EQ(ck.fccType, fourcc(step.want));
                }
            }
        }
        // Seeking by 0 returns the position without moving, and this is checked after ascents and
        // failed searches too.
        EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), step.position);
    }
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WalkTest, ::testing::ValuesIn(walkCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The .WAV export: RIFF form, an 18-byte "fmt " chunk, then "data" copied in
// pieces of at most 64000 bytes, sizes settled by the ascents.
Bytes exportWave(const std::string &name, const Bytes &format, const Bytes &samples) {
    HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    EXPECT_NE(file, nullptr);
    // The ASSERT macros return without a value and cannot be used in a function that returns
    // Bytes, so a failed open needs this explicit exit.
    if (file == nullptr)
        return {};
    // Sizes start at 0 here and in the two records below; the real ones are known only at each
    // ascent.
    MMCKINFO riff{};
    riff.fccType = fourcc("WAVE");
    EXPECT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), 0u);
    MMCKINFO fmt{};
    fmt.ckid = fourcc("fmt ");
    EXPECT_EQ(mmioCreateChunk(file, &fmt, 0), 0u);
    EXPECT_EQ(mmioWrite(file, reinterpret_cast<const char *>(format.data()), 18), 18);
    // This chunk has to be closed before data is created, or its size would take in the data chunk
    // as well.
    EXPECT_EQ(mmioAscend(file, &fmt, 0), 0u);
    MMCKINFO data{};
    data.ckid = fourcc("data");
    EXPECT_EQ(mmioCreateChunk(file, &data, 0), 0u);
    // No samples means no write at all, while 200001 bytes go out as three pieces of 64000 and one
    // of 8001.
    for (size_t done = 0; done < samples.size();) {
        auto piece = static_cast<LONG>(std::min<size_t>(64000, samples.size() - done));
        EXPECT_EQ(mmioWrite(file, reinterpret_cast<const char *>(samples.data() + done), piece),
                  piece);
        done += static_cast<size_t>(piece);
    }
    // The inner chunk is left first because its ascent adds the pad byte, which the size of the
    // RIFF form must include.
    EXPECT_EQ(mmioAscend(file, &data, 0), 0u);
    EXPECT_EQ(mmioAscend(file, &riff, 0), 0u);
    EXPECT_EQ(data.cksize, samples.size());
    // The 38 is 4 for the form type, 26 for the whole fmt chunk and 8 for the data header. With 17
    // samples the data size stays 17, but the form counts the pad and becomes 56.
    EXPECT_EQ(riff.cksize, 38 + samples.size() + samples.size() % 2);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    // The handle is buffered, so the file is read back only after the close.
    return readFile(name);
}

// The TEST_F cases on this fixture run without a parameter and must not call GetParam.
class ExportTest : public MmioTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ExportTest, ProducesTheExactLayoutAndReadsBack) {
    const size_t length = GetParam();
    const Bytes format = fmt18();
    const Bytes samples = nonZeroPatternBytes(length, static_cast<uint32_t>(length));
    const std::string name = scratch.file("out.wav");

    // The layout is spelled out by hand and then compared with what form and chunk build, so that
    // the tests relying on those helpers rest on a checked result.
    Bytes expected = text("RIFF");
    appendU32(expected, static_cast<uint32_t>(38 + length + length % 2));
    Bytes rest = join({text("WAVE"), text("fmt "), Bytes{18, 0, 0, 0}, format, text("data")});
    expected.insert(expected.end(), rest.begin(), rest.end());
    appendU32(expected, static_cast<uint32_t>(length));
    expected.insert(expected.end(), samples.begin(), samples.end());
    if (length % 2 != 0)
        expected.push_back(0);
    ASSERT_EQ(expected, form("RIFF", "WAVE", {chunk("fmt ", format), chunk("data", samples)}));

    EXPECT_EQ(exportWave(name, format, samples), expected);

    // And the import's walk finds it again.
    HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = fourcc("WAVE");
    // The form found here is the parent of both searches below and keeps them inside it.
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), 0u);
    fmt.ckid = fourcc("fmt ");
    ASSERT_EQ(mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK), 0u);
    Bytes readFormat(18);
    ASSERT_EQ(mmioRead(file, reinterpret_cast<char *>(readFormat.data()), 18), 18);
    EXPECT_EQ(readFormat, format);
    // Leaving fmt puts the file at the next chunk header, where the search for data starts.
    ASSERT_EQ(mmioAscend(file, &fmt, 0), 0u);
    data.ckid = fourcc("data");
    ASSERT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(data.cksize, length);
    // Asking for one byte more than the samples shows what follows them: with length 17 the read
    // returns 18, pad included, and with length 2 it stops at 2 because the file ends.
    Bytes readSamples(length + 1);
    EXPECT_EQ(
        mmioRead(file, reinterpret_cast<char *>(readSamples.data()), static_cast<LONG>(length + 1)),
        static_cast<LONG>(length + length % 2));
    // Drops the extra byte, whether it was filled by the pad or never read.
    readSamples.resize(length);
    EXPECT_EQ(readSamples, samples);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

// The lengths cover no data, odd sizes that need a pad, exactly one and two full pieces, and a
// piece of a single byte after a full one.
INSTANTIATE_TEST_SUITE_P(DataLengths, ExportTest,
                         ::testing::Values(0, 1, 2, 17, 64000, 64001, 128000, 200001));

// An export over an existing, longer file: the new layout, and nothing of the
// old bytes survives before its end.
TEST_F(ExportTest, ReplacesALongerFile) {
    const std::string name = scratch.file("old.wav");
    // The new file is only 8 + 38 + 1001 + 1 = 1048 bytes long, so comparing the whole file also
    // shows that the old tail is gone.
    writeFile(name, nonZeroPatternBytes(500000, 8));
    const Bytes samples = nonZeroPatternBytes(1001, 11);
    EXPECT_EQ(exportWave(name, fmt18(), samples),
              form("RIFF", "WAVE", {chunk("fmt ", fmt18()), chunk("data", samples)}));
}

// Nested creation: a LIST inside the RIFF form, chunks of odd size inside it.
TEST_F(ExportTest, NestedListChunksGetSizesAndPads) {
    const std::string name = scratch.file("nested.riff");
    HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    // riff stays open throughout, list encloses inam, and tail follows list directly inside riff.
    MMCKINFO riff{}, list{}, inam{}, tail{};
    riff.fccType = fourcc("TEST");
    ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), 0u);
    list.fccType = fourcc("INFO");
    ASSERT_EQ(mmioCreateChunk(file, &list, MMIO_CREATELIST), 0u);
    EXPECT_EQ(list.ckid, fourcc("LIST"));
    // The RIFF header and form type take 12 bytes and the LIST header 8, so the list type starts
    // at 20.
    EXPECT_EQ(list.dwDataOffset, 20u);
    // A new chunk is marked dirty until its ascent has settled the size; for inam the flag is seen
    // cleared below.
    EXPECT_NE(list.dwFlags & MMIO_DIRTY, 0u);
    inam.ckid = fourcc("INAM");
    inam.cksize = 3; // already right: no rewrite needed, the pad still comes
    ASSERT_EQ(mmioCreateChunk(file, &inam, 0), 0u);
    ASSERT_EQ(mmioWrite(file, "abc", 3), 3);
    ASSERT_EQ(mmioAscend(file, &inam, 0), 0u);
    EXPECT_EQ(inam.dwFlags & MMIO_DIRTY, 0u);
    // Closing the list here, before tail is created, keeps tail out of it. Its size is 4 + 8 + 3 +
    // 1 = 16, with the pad of inam counted.
    ASSERT_EQ(mmioAscend(file, &list, 0), 0u);
    tail.ckid = fourcc("abcd");
    tail.cksize = 99; // wrong on purpose: the ascent corrects it
    ASSERT_EQ(mmioCreateChunk(file, &tail, 0), 0u);
    ASSERT_EQ(mmioWrite(file, "z", 1), 1);
    ASSERT_EQ(mmioAscend(file, &tail, 0), 0u);
    EXPECT_EQ(tail.cksize, 1u);
    ASSERT_EQ(mmioAscend(file, &riff, 0), 0u);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), mmioSeek(file, 0, SEEK_END));
    ASSERT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(readFile(name),
              form("RIFF", "TEST",
                   {form("LIST", "INFO", {chunk("INAM", text("abc"))}), chunk("abcd", text("z"))}));
}

TEST_F(ExportTest, CreateChunkOnAReadOnlyHandleFails) {
    const std::string name = scratch.file("ro.wav");
    writeFile(name, form("RIFF", "WAVE", {}));
    HMMIO file = mmioOpenA(name.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    MMCKINFO ck{};
    ck.ckid = fourcc("data");
    // Any error will do here; no particular code is required.
    EXPECT_NE(mmioCreateChunk(file, &ck, 0), 0u);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    // Checked after the close, so a header left behind in the buffer would have had its chance to
    // reach the file.
    EXPECT_EQ(readFile(name), form("RIFF", "WAVE", {}));
}

} // namespace
} // namespace mmiotest
