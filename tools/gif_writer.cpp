/*
 * Writes an endlessly looping GIF from drawn pictures. Each picture becomes coverage: pixels fully
 * opaque or 0, with partial alpha dithered. Frames are held one behind, because a frame's delay
 * runs until the next one starts and its disposal depends on which of its pixels the next frame
 * leaves empty; finish writes the last held frame with the first as its successor. Each frame
 * writes only the rectangle that changes, using the global palette unless a local one built from
 * its own colours fits better. The writer mirrors what a viewer shows, so unchanged pixels can be
 * left transparent.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation_writers.h"
#include "output_file.h"

namespace brixtool {

namespace {

// Above this mean squared error per channel a frame gets its own palette
// (about 42 dB).
constexpr double kGlobalPaletteError = 4.0;

// 8x8 Bayer threshold, 0..63.
int bayer8(uint32_t x, uint32_t y)
{
    // Interleaves the low three bits of x and y, the lowest going to the highest place, so nearby
    // pixels get far-apart thresholds; the 2x2 corner (0,0), (1,0), (0,1), (1,1) gives 0, 32, 48,
    // 16.
    int v = 0;
    for (int level = 0; level < 3; ++level) {
        const int xb = int(x >> level) & 1, yb = int(y >> level) & 1;
        v |= (2 * (xb ^ yb) + yb) << (2 * (2 - level));
    }
    return v;
}

int writeToOutput(GifFileType* gif, const GifByteType* data, int size)
{
    // Returning 0 instead of size on a failed write lets giflib see the short count and report a
    // write error.
    return static_cast<OutputFile*>(gif->UserData)->write(data, size_t(size)) ? size : 0;
}

ColorMapObject* makeColourMap(const Palette& palette)
{
    // GIF colour tables have power-of-two sizes; a palette of 255 colours gives 256 entries with
    // index 255 left for transparency, and a palette of 1 gives 2.
    int size = 2;
    while (size < int(palette.size()) + 1) size *= 2; // room for the transparent index
    std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = {GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8), GifByteType(palette[i])};
    return GifMakeMapObject(size, colours.data());
}

class GifWriter : public AnimationWriter {
public:
    // mFile is declared before mPath, so it is built from path before path is moved into mPath.
    GifWriter(std::string path, uint32_t width, uint32_t height, GifOptions options)
        : mFile(path),
          mPath(std::move(path)),
          mWidth(width),
          mHeight(height),
          mOptions(std::move(options)),
          mCanvas(size_t(width) * height, 0)
    {
        if (!mOptions.globalPalette.empty()) mGlobal = std::make_unique<PaletteMatcher>(mOptions.globalPalette);
    }
    ~GifWriter() override
    {
        // Closes the GIF only when finish was not reached or failed before closing; finish clears
        // mGif, so the file is never closed twice.
        if (mGif) {
            int error = 0;
            EGifCloseFile(mGif, &error);
        }
    }

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        // The first add opens the file and writes the header. Each later add writes the held
        // frame, whose delay ends at this frame's start, then holds this one; mFirst keeps the
        // first frame for the loop back.
        if (!mGif && !start(error)) return false;
        std::vector<uint32_t> source = gifCoverage(picture);
        if (mHasPending && !emit(source, startMs, error)) return false;
        if (!mHasPending) mFirst = source;
        mPending = std::move(source);
        mHasPending = true;
        return true;
    }

    bool finish(uint32_t endMs, std::string* error) override
    {
        if (!mGif || !mHasPending) {
            *error = mPath + ": no frames to write";
            return false;
        }
        // The loop starts over with the first frame.
        if (!emit(mFirst, endMs, error)) return false;
        int gifError = 0;
        const int closed = EGifCloseFile(mGif, &gifError);
        mGif = nullptr;
        if (closed != GIF_OK) return fail(gifError, error);
        return mFile.commit(error);
    }

private:
    bool start(std::string* error)
    {
        if (!mFile.open(error)) return false;
        int gifError = 0;
        mGif = EGifOpen(&mFile, writeToOutput, &gifError);
        if (!mGif) return fail(gifError, error);
        // Switches to GIF89, which the graphics-control and application extensions below need.
        EGifSetGifVersion(mGif, true);
        ColorMapObject* global = mGlobal ? makeColourMap(mGlobal->palette()) : nullptr;
        const bool described = EGifPutScreenDesc(mGif, int(mWidth), int(mHeight), 8, 0, global) == GIF_OK;
        if (global) GifFreeMapObject(global);
        if (!described) return fail(mGif->Error, error);
        // Loop forever.
        static const unsigned char netscape[] = "NETSCAPE2.0";
        static const unsigned char loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(mGif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(mGif, 11, netscape) != GIF_OK || EGifPutExtensionBlock(mGif, 3, loop) != GIF_OK ||
            EGifPutExtensionTrailer(mGif) != GIF_OK)
            return fail(mGif->Error, error);
        return true;
    }

    // Writes the pending frame, shown until nextStartMs; next is the frame
    // that follows it (pixels it leaves transparent must be cleared).
    bool emit(const std::vector<uint32_t>& next, uint32_t nextStartMs, std::string* error)
    {
        const std::vector<uint32_t>& source = mPending;
        const size_t count = source.size();
        // Pixels that must be drawn: visible and not already showing.
        std::vector<uint8_t> draw(count, 0);
        uint32_t x0 = mWidth, y0 = mHeight, x1 = 0, y1 = 0;
        bool clears = false;
        std::vector<uint32_t> colours;
        for (uint32_t y = 0; y < mHeight; ++y)
            for (uint32_t x = 0; x < mWidth; ++x) {
                const size_t p = size_t(y) * mWidth + x;
                const uint32_t s = source[p];
                // A pixel is kept when the viewer already shows it and the previous frame had the
                // same colour there; it is then written as the transparent index, so the old pixel
                // shows through.
                const bool kept = s != 0 && mCanvas[p] != 0 && !mPrevious.empty() && mPrevious[p] == s;
                draw[p] = s != 0 && !kept;
                // A visible pixel that the next frame leaves empty forces background disposal,
                // which clears this frame's whole rectangle once it has been shown.
                const bool clear = s != 0 && next[p] == 0;
                clears = clears || clear;
                if (draw[p] || clear) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
                if (draw[p]) colours.push_back(s);
            }
        // With nothing to draw or clear, the frame becomes one transparent pixel at 0,0, which
        // still carries the delay.
        if (x0 > x1) x0 = y0 = x1 = y1 = 0; // nothing changes: one transparent pixel

        PaletteMatcher* matcher = mGlobal.get();
        std::unique_ptr<PaletteMatcher> local;
        // A local 255-colour palette is built from this frame's drawn colours only when there is
        // no global palette or its error here exceeds kGlobalPaletteError, and it is used only if
        // its error is lower.
        if (!colours.empty() && (!mGlobal || mGlobal->meanSquaredError(colours) > kGlobalPaletteError)) {
            mHistogram.clear();
            for (uint32_t c : colours) mHistogram.add(c);
            local = std::make_unique<PaletteMatcher>(mHistogram.build(255));
            if (!mGlobal || local->meanSquaredError(colours) < mGlobal->meanSquaredError(colours))
                matcher = local.get();
        }
        if (!matcher) { // nothing drawn and no global palette
            // When nothing is drawn and there is no global palette, a one-colour palette still
            // gives the frame a colour table; the transparent index is then 1.
            local = std::make_unique<PaletteMatcher>(Palette{0});
            matcher = local.get();
        }
        const Palette& palette = matcher->palette();
        // The transparent index is one past the last colour, and makeColourMap always leaves room
        // for it.
        const GifByteType transparent = GifByteType(palette.size());

        const uint32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
        std::vector<GifByteType> indices(size_t(w) * h, transparent);
        quantize(source, draw, x0, y0, w, h, *matcher, indices.data());

        // Whole centiseconds of at least 2 (browsers slow shorter delays
        // down), the rounding carried so the total stays right.
        const int target = int((uint64_t(nextStartMs) + 5) / 10);
        // With frames at 0, 33, 67 and 100 ms the targets are 3, 7 and 10 cs, so the delays are 3,
        // 4 and 3. A delay raised to the minimum of 2 puts mElapsedCs ahead of the target, and
        // later delays shrink (never below 2) to catch up.
        const int delay = std::max(2, target - mElapsedCs);
        mElapsedCs += delay;
        GraphicsControlBlock control;
        control.DisposalMode = clears ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(mGif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
            return fail(mGif->Error, error);
        ColorMapObject* map = matcher == mGlobal.get() ? nullptr : makeColourMap(palette);
        // giflib replaces the previous frame's own colour map only when the
        // next frame brings one; a frame on the global palette would leak it.
        if (!map && mGif->Image.ColorMap) {
            GifFreeMapObject(mGif->Image.ColorMap);
            mGif->Image.ColorMap = nullptr;
        }
        // A local palette whose colour map could not be made counts as out of memory.
        if (matcher != mGlobal.get() && !map) return fail(E_GIF_ERR_NOT_ENOUGH_MEM, error);
        const bool ok = EGifPutImageDesc(mGif, int(x0), int(y0), int(w), int(h), false, map) == GIF_OK &&
                        EGifPutLine(mGif, indices.data(), int(indices.size())) == GIF_OK;
        if (map) GifFreeMapObject(map);
        if (!ok) return fail(mGif->Error, error);

        // What a viewer shows next: the drawn pixels, then the disposal.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const size_t p = size_t(y0 + y) * mWidth + x0 + x;
                const GifByteType i = indices[size_t(y) * w + x];
                // Background disposal clears the whole rectangle, so the next frame's kept test
                // finds nothing there and redraws every visible pixel.
                if (clears) mCanvas[p] = 0;
                else if (i != transparent) mCanvas[p] = 0xFF000000u | palette[i];
            }
        // The kept test for the next frame compares with this source.
        mPrevious = source;
        return true;
    }

    void quantize(const std::vector<uint32_t>& source, const std::vector<uint8_t>& draw, uint32_t x0, uint32_t y0,
                  uint32_t w, uint32_t h, PaletteMatcher& matcher, GifByteType* out)
    {
        const Palette& palette = matcher.palette();
        auto at = [&](uint32_t x, uint32_t y) { return size_t(y0 + y) * mWidth + x0 + x; };
        // Any mode other than Floyd-Steinberg and Ordered uses an offset of 0, which is plain
        // nearest-colour matching.
        if (mOptions.dither != Dither::FloydSteinberg) {
            const int spread = matcher.spacing();
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const size_t p = at(x, y);
                    if (!draw[p]) continue;
                    const uint32_t s = source[p];
                    int offset = 0;
                    // Bayer values 0..63 map to offsets from about -spacing/2 to +spacing/2, added
                    // equally to all three channels.
                    if (mOptions.dither == Dither::Ordered) offset = ((bayer8(x0 + x, y0 + y) * 2 - 63) * spread) / 128;
                    out[size_t(y) * w + x] =
                        matcher.nearest(int(s >> 16 & 255) + offset, int(s >> 8 & 255) + offset, int(s & 255) + offset);
                }
            return;
        }
        // Floyd-Steinberg, serpentine, spreading error only among drawn pixels
        // so that kept pixels stay as they are.
        std::vector<float> current(size_t(w + 2) * 3, 0), below(size_t(w + 2) * 3, 0);
        for (uint32_t y = 0; y < h; ++y) {
            // Odd rows run right to left, and ahead and behind swap with them.
            const bool reverse = y & 1;
            std::fill(below.begin(), below.end(), 0.f);
            for (uint32_t i = 0; i < w; ++i) {
                const uint32_t x = reverse ? w - 1 - i : i;
                const size_t p = at(x, y);
                if (!draw[p]) continue;
                const uint32_t s = source[p];
                // Colours the palette holds exactly stay exact (flat areas do
                // not turn grainy) and pass no error on.
                const GifByteType exact = matcher.nearest(int(s >> 16 & 255), int(s >> 8 & 255), int(s & 255));
                if (palette[exact] == (s & 0xFFFFFF)) {
                    out[size_t(y) * w + x] = exact;
                    continue;
                }
                float want[3];
                for (int c = 0; c < 3; ++c)
                    want[c] =
                        std::clamp(float(int(s >> (16 - 8 * c)) & 255) + current[(x + 1) * 3 + size_t(c)], 0.f, 255.f);
                const GifByteType index =
                    matcher.nearest(int(std::lround(want[0])), int(std::lround(want[1])), int(std::lround(want[2])));
                out[size_t(y) * w + x] = index;
                const int step = reverse ? -1 : 1;
                // Error goes right only to a drawn neighbour, but it goes to all three slots
                // below; the loop after the row clears the slots under pixels that are not drawn.
                const uint32_t ahead = uint32_t(int(x) + 1 + step), behind = uint32_t(int(x) + 1 - step);
                const bool aheadDrawn = (reverse ? x > 0 : x + 1 < w) && draw[at(uint32_t(int(x) + step), y)];
                for (int c = 0; c < 3; ++c) {
                    const float e = want[c] - float(int(palette[index] >> (16 - 8 * c)) & 255);
                    if (aheadDrawn) current[ahead * 3 + size_t(c)] += e * 7 / 16;
                    below[behind * 3 + size_t(c)] += e * 3 / 16;
                    below[(x + 1) * 3 + size_t(c)] += e * 5 / 16;
                    below[ahead * 3 + size_t(c)] += e * 1 / 16;
                }
            }
            // Error only reaches drawn pixels of the next row.
            if (y + 1 < h)
                for (uint32_t x = 0; x < w; ++x)
                    if (!draw[at(x, y + 1)])
                        for (int c = 0; c < 3; ++c) below[(x + 1) * 3 + size_t(c)] = 0;
            // The next row starts from the error gathered below this one, and the old buffer is
            // zeroed before it is reused.
            std::swap(current, below);
        }
    }

    bool fail(int gifError, std::string* error)
    {
        const char* why = GifErrorString(gifError);
        *error = mPath + ": cannot write the GIF" + (why ? std::string(": ") + why : std::string());
        return false;
    }

    OutputFile mFile;
    std::string mPath;
    uint32_t mWidth, mHeight;
    GifOptions mOptions;
    std::unique_ptr<PaletteMatcher> mGlobal;
    ColourHistogram mHistogram;
    GifFileType* mGif = nullptr;
    std::vector<uint32_t> mCanvas;   // what a viewer shows: 0 or 0xFF000000 | colour
    std::vector<uint32_t> mPrevious; // the last written frame's source
    // mPending is the frame held back until its successor is known; mFirst is the first frame
    // added, used as the successor of the last.
    std::vector<uint32_t> mPending, mFirst;
    bool mHasPending = false;
    int mElapsedCs = 0;
};

} // namespace

std::vector<uint32_t> gifCoverage(const Picture& picture)
{
    // The pixel walk assumes picture.pixels holds width × height entries, each covered by four
    // bytes of rgba.
    const std::vector<unsigned char> rgba = toStraightRgba(picture);
    std::vector<uint32_t> out(picture.pixels.size(), 0);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const size_t p = size_t(y) * picture.width + x;
            const unsigned char* c = &rgba[p * 4];
            // Opaque where alpha beats an ordered threshold from 1/8 to 7/8:
            // half-transparent content shows as half of its pixels.
            if (c[3] > 32 + bayer8(x, y) * 3) out[p] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    return out;
}

void addGifColours(ColourHistogram& histogram, const Picture& picture)
{
    // Only covered pixels are counted, so a global palette built from this histogram matches the
    // colours the writer draws.
    for (uint32_t c : gifCoverage(picture))
        if (c) histogram.add(c);
}

std::unique_ptr<AnimationWriter> makeGifWriter(const std::string& path, uint32_t width, uint32_t height,
                                               GifOptions options)
{
    return std::make_unique<GifWriter>(path, width, height, std::move(options));
}

} // namespace brixtool
