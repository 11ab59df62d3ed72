#include <cstdio>
#include <cstring>

#include "paint/image_loader.h"
#include "parser/base64.h"
#include "parser/document_parser.h"

namespace brix {

AssetModel* DocumentParser::parseAsset()
{
    AssetModel* asset = make<AssetModel>();
    if (!asset) return nullptr;
    // Kept while the asset is read; they point into the document text.
    const char* fileName = nullptr;
    const char* directory = nullptr;
    bool embedded = false;

    mReader.enterObject();
    while (const char* key = mReader.nextKey()) {
        if (!std::strcmp(key, "w")) {
            asset->width = mReader.readInt();
        } else if (!std::strcmp(key, "h")) {
            asset->height = mReader.readInt();
        } else if (!std::strcmp(key, "p")) {
            asset->isImage = true;
            fileName = mReader.readString();
        } else if (!std::strcmp(key, "u")) {
            directory = mReader.readString();
        } else if (!std::strcmp(key, "e")) {
            embedded = mReader.readInt() != 0;
        } else if (!std::strcmp(key, "id")) {
            readAssetId(*asset);
        } else if (!std::strcmp(key, "layers")) {
            asset->isImage = false;
            const bool allStatic = parseLayerArray(asset->layers);
            asset->isStatic = asset->isStatic && allStatic;
        } else {
            mReader.skipMember();
        }
    }
    if (asset->isImage && fileName && fileName[0] && mReader.isValid())
        loadAssetImage(*asset, fileName, directory, embedded);
    return asset;
}

void DocumentParser::readAssetId(AssetModel& asset)
{
    if (mReader.peekType() == JsonType::String) {
        if (!asset.id.assign(mReader.readString())) fail();
        return;
    }
    // Numeric ids are found by their decimal text.
    char text[16];
    std::snprintf(text, sizeof text, "%d", mReader.readInt());
    if (!asset.id.assign(text)) fail();
}

void DocumentParser::loadAssetImage(AssetModel& asset, const char* fileName, const char* directory, bool embedded)
{
    if (std::strncmp(fileName, "data:", 5) == 0) {
        // Data embedded in the document itself.
        if (!embedded) return;
        const char* comma = std::strchr(fileName, ',');
        if (!comma) return;
        const char* data = comma + 1;
        decodeAssetImage(asset, decodeBase64(data, std::strlen(data)));
        return;
    }
    // A file name: only readable where the document came with its files (an
    // archive). Exporters mark such assets embedded or not, inconsistently,
    // so the mark is not looked at.
    if (mImageFiles) decodeAssetImage(asset, mImageFiles->read(directory, fileName));
}

void DocumentParser::decodeAssetImage(AssetModel& asset, const ByteBuffer& bytes)
{
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return;
    // Images are decoded at their first draw; what one document may make us
    // decode is bounded here by the sizes their headers state (a decoded
    // image is never larger than its header says).
    const ImageLoader& loader = imageLoader();
    if (!loader.info) return;
    int w = 0, h = 0, channels = 0;
    if (!loader.info(bytes.data(), int(bytes.size()), &w, &h, &channels) || w <= 0 || h <= 0) return;
    const uint64_t size = uint64_t(w) * uint64_t(h) * 4;
    if (size > kMaxBitmapBytes || mImageBytes + size > kMaxImageBytes) return noteLimit(LoadLimit::ImageBytes);
    if (!asset.image.hold(bytes.data(), bytes.size())) return;
    mImageBytes += size;
}

} // namespace brix
