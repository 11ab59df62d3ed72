#include <webp/encode.h>
#include <webp/mux.h>

#include "animation_writers.h"
#include "output_file.h"

namespace brixtool {

namespace {

class WebpWriter : public AnimationWriter {
public:
    WebpWriter(std::string path, uint32_t width, uint32_t height)
        : mPath(std::move(path)), mWidth(width), mHeight(height)
    {
        WebPAnimEncoderOptions options;
        if (WebPAnimEncoderOptionsInit(&options)) {
            options.anim_params.loop_count = 0;   // forever
            options.allow_mixed = 1;              // lossless or lossy, per frame, whichever is smaller
            mEncoder = WebPAnimEncoderNew(int(width), int(height), &options);
        }
        if (WebPConfigInit(&mConfig)) {
            mConfig.quality = 90;
            mConfig.method = 4;
            mConfig.alpha_quality = 100;
        }
    }
    ~WebpWriter() override
    {
        if (mEncoder) WebPAnimEncoderDelete(mEncoder);
    }

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        if (!mEncoder) {
            *error = mPath + ": cannot start the WebP encoder";
            return false;
        }
        const std::vector<unsigned char> rgba = toStraightRgba(picture);
        WebPPicture frame;
        if (!WebPPictureInit(&frame)) return fail(error);
        frame.use_argb = 1;
        frame.width = int(mWidth);
        frame.height = int(mHeight);
        const bool ok = WebPPictureImportRGBA(&frame, rgba.data(), int(mWidth * 4)) &&
                        WebPAnimEncoderAdd(mEncoder, &frame, int(startMs), &mConfig);
        WebPPictureFree(&frame);
        return ok ? true : fail(error);
    }

    bool finish(uint32_t endMs, std::string* error) override
    {
        if (!mEncoder || !WebPAnimEncoderAdd(mEncoder, nullptr, int(endMs), nullptr)) return fail(error);
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAssemble(mEncoder, &data)) return fail(error);
        OutputFile file(mPath);
        const bool ok = file.open(error) && file.write(data.bytes, data.size) && file.commit(error);
        if (!ok && error->empty()) *error = mPath + ": cannot write";
        WebPDataClear(&data);
        return ok;
    }

private:
    bool fail(std::string* error)
    {
        const char* why = mEncoder ? WebPAnimEncoderGetError(mEncoder) : nullptr;
        *error = mPath + ": cannot encode the WebP" + (why && *why ? std::string(": ") + why : std::string());
        return false;
    }

    std::string mPath;
    uint32_t mWidth, mHeight;
    WebPAnimEncoder* mEncoder = nullptr;
    WebPConfig mConfig;
};

} // namespace

std::unique_ptr<AnimationWriter> makeWebpWriter(const std::string& path, uint32_t width, uint32_t height)
{
    return std::make_unique<WebpWriter>(path, width, height);
}

} // namespace brixtool
