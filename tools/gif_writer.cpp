#include <gif_lib.h>

#include <cstring>

#include "animation_writers.h"
#include "output_file.h"

namespace brixtool {

namespace {

constexpr int kTransparentIndex = 255;

// One frame reduced to a palette, waiting for its display time to be known.
struct IndexedFrame {
    std::vector<GifByteType> indices;
    GifColorType palette[256];
    bool hasTransparency = false;
    uint32_t startMs = 0;
};

int writeToOutput(GifFileType* gif, const GifByteType* data, int size)
{
    return static_cast<OutputFile*>(gif->UserData)->write(data, size_t(size)) ? size : 0;
}

class GifWriter : public AnimationWriter {
public:
    GifWriter(std::string path, uint32_t width, uint32_t height) : mFile(path), mPath(std::move(path)), mWidth(width), mHeight(height) {}
    ~GifWriter() override
    {
        if (mGif) {
            int error = 0;
            EGifCloseFile(mGif, &error);
        }
    }

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        if (!mGif && !start(error)) return false;
        if (mHasPending && !emit(mPending, startMs, error)) return false;
        quantize(picture, &mPending);
        mPending.startMs = startMs;
        mHasPending = true;
        return true;
    }

    bool finish(uint32_t endMs, std::string* error) override
    {
        if (!mGif || !mHasPending) {
            *error = mPath + ": no frames to write";
            return false;
        }
        if (!emit(mPending, endMs, error)) return false;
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
        EGifSetGifVersion(mGif, true);
        if (EGifPutScreenDesc(mGif, int(mWidth), int(mHeight), 8, 0, nullptr) != GIF_OK) return fail(mGif->Error, error);
        // Loop forever.
        static const unsigned char netscape[] = "NETSCAPE2.0";
        static const unsigned char loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(mGif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(mGif, 11, netscape) != GIF_OK || EGifPutExtensionBlock(mGif, 3, loop) != GIF_OK ||
            EGifPutExtensionTrailer(mGif) != GIF_OK)
            return fail(mGif->Error, error);
        return true;
    }

    // Median-cut palette of the opaque pixels; pixels under half opacity take
    // the transparent index.
    void quantize(const Picture& picture, IndexedFrame* frame)
    {
        const std::vector<unsigned char> rgba = toStraightRgba(picture);
        const size_t count = size_t(mWidth) * mHeight;
        frame->indices.assign(count, kTransparentIndex);
        std::memset(frame->palette, 0, sizeof frame->palette);
        std::vector<GifByteType> r, g, b;
        std::vector<size_t> where;
        for (size_t i = 0; i < count; ++i) {
            if (rgba[i * 4 + 3] < 128) continue;
            r.push_back(rgba[i * 4]);
            g.push_back(rgba[i * 4 + 1]);
            b.push_back(rgba[i * 4 + 2]);
            where.push_back(i);
        }
        frame->hasTransparency = where.size() < count;
        if (where.empty()) return;
        std::vector<GifByteType> quantized(where.size());
        int paletteSize = 255;
        if (GifQuantizeBuffer(unsigned(where.size()), 1, &paletteSize, r.data(), g.data(), b.data(), quantized.data(),
                              frame->palette) != GIF_OK)
            return;
        for (size_t k = 0; k < where.size(); ++k)
            frame->indices[where[k]] = quantized[k] < kTransparentIndex ? quantized[k] : kTransparentIndex - 1;
    }

    bool emit(IndexedFrame& frame, uint32_t nextStartMs, std::string* error)
    {
        // Centiseconds, rounded on the running clock so that delays do not drift.
        const int delay = int((nextStartMs + 5) / 10) - int((frame.startMs + 5) / 10);
        GraphicsControlBlock control;
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = delay > 0 ? delay : 1;
        control.TransparentColor = frame.hasTransparency ? kTransparentIndex : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(mGif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
            return fail(mGif->Error, error);
        ColorMapObject* palette = GifMakeMapObject(256, frame.palette);
        if (!palette) return fail(E_GIF_ERR_NOT_ENOUGH_MEM, error);
        const bool ok = EGifPutImageDesc(mGif, 0, 0, int(mWidth), int(mHeight), false, palette) == GIF_OK &&
                        EGifPutLine(mGif, frame.indices.data(), int(frame.indices.size())) == GIF_OK;
        GifFreeMapObject(palette);
        return ok ? true : fail(mGif->Error, error);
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
    GifFileType* mGif = nullptr;
    IndexedFrame mPending;
    bool mHasPending = false;
};

} // namespace

std::unique_ptr<AnimationWriter> makeGifWriter(const std::string& path, uint32_t width, uint32_t height)
{
    return std::make_unique<GifWriter>(path, width, height);
}

} // namespace brixtool
