/*
 * Writes WebP files, either one picture losslessly through writeWebp or an animation through the
 * WebpWriter that makeWebpWriter builds. The constructor sets up a libwebp animation encoder. Each
 * add converts a picture to straight RGBA and feeds it to the encoder with its start time. finish
 * adds the end time, assembles the whole file in memory and hands the bytes to OutputFile. If
 * setup fails, mEncoder stays null, and add and finish then report an error instead of encoding.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include "animation_writers.h"
#include "output_file.h"

namespace brixtool {

namespace {

// libwebp's animation encoder: frames are compared with the previous ones so
// only changed rectangles are stored, and identical neighbours share one
// frame with their durations added.
class WebpWriter : public AnimationWriter {
public:
    WebpWriter(std::string path, uint32_t width, uint32_t height, WebpOptions options)
        : mFile(path), mPath(std::move(path)), mWidth(width), mHeight(height)
    {
        WebPAnimEncoderOptions anim;
        // If either init fails, mEncoder stays null and the first add reports it.
        if (!WebPAnimEncoderOptionsInit(&anim) || !WebPConfigInit(&mConfig)) return;
        anim.anim_params.loop_count = 0; // loop forever
        anim.anim_params.bgcolor = 0;    // transparent
        // A negative quality selects lossless. Quality 75, for example, gives lossy encoding at 75
        // with mixed frames allowed.
        if (options.quality < 0) {
            mConfig.lossless = 1;
        } else {
            mConfig.lossless = 0;
            mConfig.quality = float(options.quality);
            // Lossy or lossless, whichever is smaller, frame by frame: flat
            // vector art often packs better losslessly.
            anim.allow_mixed = 1;
        }
        // A nonzero thread_level lets libwebp encode with extra threads.
        mConfig.thread_level = 1;
        mEncoder = WebPAnimEncoderNew(int(width), int(height), &anim);
    }
    ~WebpWriter() override
    {
        if (mEncoder) WebPAnimEncoderDelete(mEncoder);
    }

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        if (!mEncoder) return fail("cannot start the encoder", error);
        // The file is claimed at the first frame, so that an unwritable
        // place fails before the whole animation is drawn.
        if (mFrames == 0 && !mFile.open(error)) return false;
        const std::vector<unsigned char> rgba = toStraightRgba(picture);
        WebPPicture frame;
        if (!WebPPictureInit(&frame)) return fail("cannot start the encoder", error);
        frame.use_argb = 1;
        frame.width = int(mWidth);
        frame.height = int(mHeight);
        // The stride is four bytes per pixel, so a width of 320 gives 1280. startMs becomes the
        // frame's timestamp. The frame is freed below whether or not these calls succeed.
        const bool ok = WebPPictureImportRGBA(&frame, rgba.data(), int(mWidth * 4)) &&
                        WebPAnimEncoderAdd(mEncoder, &frame, int(startMs), &mConfig);
        WebPPictureFree(&frame);
        if (!ok) return fail("cannot encode a frame", error);
        mFrames++;
        return true;
    }

    bool finish(uint32_t endMs, std::string* error) override
    {
        if (!mEncoder || mFrames == 0) return fail("no frames to write", error);
        // The null frame marks endMs as the end of the last frame, which fixes that frame's
        // duration.
        if (!WebPAnimEncoderAdd(mEncoder, nullptr, int(endMs), nullptr)) return fail("cannot end the animation", error);
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAssemble(mEncoder, &data)) return fail("cannot assemble", error);
        // commit runs only after write succeeds. A failed write may leave error empty, which the
        // next line fills in.
        const bool ok = mFile.write(data.bytes, data.size) && mFile.commit(error);
        if (!ok && error->empty()) *error = mPath + ": cannot write";
        // The assembled data is released whether or not the write succeeded.
        WebPDataClear(&data);
        return ok;
    }

private:
    bool fail(const char* why, std::string* error)
    {
        *error = mPath + ": cannot write the WebP: " + why;
        return false;
    }

    OutputFile mFile;
    std::string mPath;
    uint32_t mWidth, mHeight;
    WebPConfig mConfig;
    WebPAnimEncoder* mEncoder = nullptr;
    // Counts accepted frames. While it is zero the file is not yet open, and finish refuses an
    // animation with no frames.
    size_t mFrames = 0;
};

} // namespace

bool writeWebp(const std::string& path, const Picture& picture, std::string* error)
{
    const std::vector<unsigned char> rgba = toStraightRgba(picture);
    uint8_t* bytes = nullptr;
    // A size of 0 means failure. Otherwise libwebp allocates the bytes, and they are released with
    // WebPFree.
    const size_t size =
        WebPEncodeLosslessRGBA(rgba.data(), int(picture.width), int(picture.height), int(picture.width * 4), &bytes);
    if (size == 0) {
        *error = path + ": cannot encode the WebP";
        return false;
    }
    OutputFile file(path);
    const bool ok = file.open(error) && file.write(bytes, size) && file.commit(error);
    // Same fallback message as in finish, for a write failure that set no error.
    if (!ok && error->empty()) *error = path + ": cannot write";
    WebPFree(bytes);
    return ok;
}

std::unique_ptr<AnimationWriter> makeWebpWriter(const std::string& path, uint32_t width, uint32_t height,
                                                WebpOptions options)
{
    return std::make_unique<WebpWriter>(path, width, height, options);
}

} // namespace brixtool
