// Animated PNG: full frames, each deflated by zlib after per-row filtering,
// held in memory until the frame count is known for the header.
#include <zlib.h>

#include <cstdlib>

#include "animation_writers.h"
#include "output_file.h"

namespace brixtool {

namespace {

// Appends v as four bytes, most significant first, the byte order PNG uses for every length, size
// and number.
void putWord(std::vector<unsigned char>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((unsigned char)(v >> shift));
}

// The PNG Paeth predictor: of left a, above b and upper-left c, returns the one closest to p = a +
// b - c, with ties going to a, then b. For a=10, b=20, c=15, p=15 and the distances are 5, 5 and
// 0, so c is returned.
int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// Each row takes the PNG filter whose output has the smallest sum of
// magnitudes, the usual heuristic.
std::vector<unsigned char> filterRows(const std::vector<unsigned char>& rgba, uint32_t width, uint32_t height)
{
    // Each output row is one filter-type byte followed by stride filtered bytes, hence the (stride
    // + 1) * height reserve.
    const size_t stride = size_t(width) * 4;
    std::vector<unsigned char> out;
    out.reserve((stride + 1) * height);
    std::vector<unsigned char> candidate(stride), best(stride);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = &rgba[y * stride];
        // The first row has no row above, so b and c read as 0 there, as PNG defines.
        const unsigned char* up = y ? row - stride : nullptr;
        long bestCost = -1;
        int bestType = 0;
        for (int type = 0; type < 5; ++type) {
            long cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                // a and c step back 4 bytes, to the same channel of the previous pixel; before the
                // first pixel of a row they are 0.
                const int a = i >= 4 ? row[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
                int predicted = 0;
                if (type == 1) predicted = a;
                if (type == 2) predicted = b;
                if (type == 3) predicted = (a + b) / 2;
                if (type == 4) predicted = paeth(a, b, c);
                candidate[i] = (unsigned char)(row[i] - predicted);
                // Each byte is counted as signed, so differences that wrap near 0 cost little: 10
                // - 250 stores 16, and 250 - 10 stores 240, which reads as -16, so both cost 16.
                cost += std::abs((int)(signed char)candidate[i]);
            }
            // Strict less keeps the lowest filter type on a tie. Swapping moves the winning bytes
            // into best while candidate is reused for the next type.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best.swap(candidate);
            }
        }
        out.push_back((unsigned char)bestType);
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

class ApngWriter : public AnimationWriter {
public:
    // mFile is declared before mPath, so it is built from path before path is moved into mPath.
    ApngWriter(std::string path, uint32_t width, uint32_t height)
        : mFile(path), mPath(std::move(path)), mWidth(width), mHeight(height)
    {}

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        // The output file is opened on the first frame only, so a failed open is reported by the
        // first add.
        if (mFrames.empty() && !mFile.open(error)) return false;
        // Every frame is a full width by height image. It is filtered and deflated at level 6
        // here, and only the compressed bytes are kept until finish.
        const std::vector<unsigned char> filtered = filterRows(toStraightRgba(picture), mWidth, mHeight);
        uLongf size = compressBound(uLong(filtered.size()));
        std::vector<unsigned char> packed(size);
        if (compress2(packed.data(), &size, filtered.data(), uLong(filtered.size()), 6) != Z_OK) {
            *error = mPath + ": cannot compress a frame";
            return false;
        }
        packed.resize(size);
        mFrames.push_back({std::move(packed), startMs});
        return true;
    }

    bool finish(uint32_t endMs, std::string* error) override
    {
        if (mFrames.empty()) {
            *error = mPath + ": no frames to write";
            return false;
        }
        static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        mFile.write(signature, sizeof signature);
        std::vector<unsigned char> body;
        putWord(body, mWidth);
        putWord(body, mHeight);
        body.insert(body.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA
        chunk("IHDR", body);
        body.clear();
        putWord(body, uint32_t(mFrames.size()));
        putWord(body, 0); // loop forever
        chunk("acTL", body);
        // fcTL and fdAT share one sequence counter: the first frame gets fcTL 0 plus IDAT, then
        // fcTL 1, fdAT 2, fcTL 3, fdAT 4 and so on.
        uint32_t sequence = 0;
        for (size_t i = 0; i < mFrames.size(); ++i) {
            // A frame lasts until the next frame's start, and the last one until endMs; starts 0
            // and 40 with endMs 100 give delays of 40 and 60 ms.
            const uint32_t next = i + 1 < mFrames.size() ? mFrames[i + 1].startMs : endMs;
            body.clear();
            putWord(body, sequence++);
            putWord(body, mWidth);
            putWord(body, mHeight);
            putWord(body, 0);
            putWord(body, 0);
            // A start that is not later than the previous one still gets a 1 ms delay rather than
            // zero.
            const uint32_t delay = next > mFrames[i].startMs ? next - mFrames[i].startMs : 1;
            body.push_back((unsigned char)(delay >> 8)); // delay in milliseconds
            body.push_back((unsigned char)delay);
            body.push_back(1000 >> 8);
            body.push_back(1000 & 255);
            body.push_back(0); // no disposal: the next frame covers everything
            body.push_back(0); // replaces, does not blend
            chunk("fcTL", body);
            // The first frame's data goes in IDAT, so it is also the still image that readers
            // without animation support show.
            if (i == 0) {
                chunk("IDAT", mFrames[i].data);
            } else {
                body.clear();
                putWord(body, sequence++);
                body.insert(body.end(), mFrames[i].data.begin(), mFrames[i].data.end());
                chunk("fdAT", body);
            }
        }
        chunk("IEND", {});
        // The file is written only here, after every frame has been compressed, and commit's
        // result becomes finish's result.
        return mFile.commit(error);
    }

private:
    struct Frame {
        std::vector<unsigned char> data;
        uint32_t startMs;
    };

    // Writes one PNG chunk: the big-endian data length, the four-letter type, the data, then the
    // CRC-32 of type and data together.
    void chunk(const char* type, const std::vector<unsigned char>& data)
    {
        std::vector<unsigned char> header;
        putWord(header, uint32_t(data.size()));
        header.insert(header.end(), type, type + 4);
        mFile.write(header.data(), header.size());
        mFile.write(data.data(), data.size());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        crc = crc32(crc, data.data(), uInt(data.size()));
        std::vector<unsigned char> tail;
        putWord(tail, uint32_t(crc));
        mFile.write(tail.data(), tail.size());
    }

    OutputFile mFile;
    std::string mPath;
    uint32_t mWidth, mHeight;
    std::vector<Frame> mFrames;
};

} // namespace

std::unique_ptr<AnimationWriter> makeApngWriter(const std::string& path, uint32_t width, uint32_t height)
{
    return std::make_unique<ApngWriter>(path, width, height);
}

} // namespace brixtool
