#include <webp/encode.h>
#include <webp/mux.h>

#include "animation_writers.h"
#include "output_file.h"

namespace brixtool {

namespace {

// Every frame is encoded on its own and kept, so the file holds exactly the
// frames asked for with their timing, even where neighbours are identical.
class WebpWriter : public AnimationWriter {
public:
    WebpWriter(std::string path, uint32_t width, uint32_t height)
        : mPath(std::move(path)), mWidth(width), mHeight(height), mMux(WebPMuxNew())
    {
        if (WebPConfigInit(&mConfig)) {
            // Lossless keeps the edges of vector art crisp; a moderate effort
            // keeps long animations quick to write.
            mConfig.lossless = 1;
            mConfig.quality = 50;
            mConfig.method = 2;
        }
    }
    ~WebpWriter() override
    {
        if (mMux) WebPMuxDelete(mMux);
    }

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        if (mHasPending && !push(startMs, error)) return false;
        const std::vector<unsigned char> rgba = toStraightRgba(picture);
        WebPPicture frame;
        if (!WebPPictureInit(&frame)) return fail("cannot start the encoder", error);
        frame.use_argb = 1;
        frame.width = int(mWidth);
        frame.height = int(mHeight);
        WebPMemoryWriter memory;
        WebPMemoryWriterInit(&memory);
        frame.writer = WebPMemoryWrite;
        frame.custom_ptr = &memory;
        const bool ok = WebPPictureImportRGBA(&frame, rgba.data(), int(mWidth * 4)) && WebPEncode(&mConfig, &frame);
        WebPPictureFree(&frame);
        mPending.assign(memory.mem, memory.mem + memory.size);
        WebPMemoryWriterClear(&memory);
        if (!ok) return fail("cannot encode a frame", error);
        mPendingStart = startMs;
        mHasPending = true;
        return true;
    }

    bool finish(uint32_t endMs, std::string* error) override
    {
        if (!mHasPending) return fail("no frames to write", error);
        if (!push(endMs, error)) return false;
        WebPMuxAnimParams params = {0, 0};   // transparent background, loop forever
        if (WebPMuxSetAnimationParams(mMux, &params) != WEBP_MUX_OK) return fail("cannot assemble", error);
        WebPData data;
        WebPDataInit(&data);
        if (WebPMuxAssemble(mMux, &data) != WEBP_MUX_OK) return fail("cannot assemble", error);
        OutputFile file(mPath);
        const bool ok = file.open(error) && file.write(data.bytes, data.size) && file.commit(error);
        if (!ok && error->empty()) *error = mPath + ": cannot write";
        WebPDataClear(&data);
        return ok;
    }

private:
    bool push(uint32_t nextStartMs, std::string* error)
    {
        if (!mMux) return fail("out of memory", error);
        WebPMuxFrameInfo info = {};
        info.bitstream.bytes = mPending.data();
        info.bitstream.size = mPending.size();
        info.duration = int(nextStartMs > mPendingStart ? nextStartMs - mPendingStart : 1);
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_BACKGROUND;
        info.blend_method = WEBP_MUX_NO_BLEND;
        if (WebPMuxPushFrame(mMux, &info, 1) != WEBP_MUX_OK) return fail("cannot add a frame", error);
        mHasPending = false;
        return true;
    }

    bool fail(const char* why, std::string* error)
    {
        *error = mPath + ": cannot write the WebP: " + why;
        return false;
    }

    std::string mPath;
    uint32_t mWidth, mHeight;
    WebPMux* mMux;
    WebPConfig mConfig;
    std::vector<uint8_t> mPending;   // the last frame, waiting for its duration
    uint32_t mPendingStart = 0;
    bool mHasPending = false;
};

} // namespace

std::unique_ptr<AnimationWriter> makeWebpWriter(const std::string& path, uint32_t width, uint32_t height)
{
    return std::make_unique<WebpWriter>(path, width, height);
}

} // namespace brixtool
