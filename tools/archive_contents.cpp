/*
 * Opens a ZIP archive held in memory with libzip, repairing a private copy when its end record
 * gives the wrong central directory offset, and reports what the archive holds. listAnimations
 * finds the animations through manifest.json or, failing that, from the entry names, and both
 * examineArchive and archiveAnimationText build on that same list. examineArchive asks the module
 * to load each animation by id from the original bytes, and it decodes every image-like entry to
 * say why it cannot be decoded. archiveAnimationText returns the JSON text of one animation. Each
 * entry is read whole into memory, up to 128 MiB.
 */
#include "archive_contents.h"

#include <rapidjson/document.h>
#include <webp/decode.h>
#include <zip.h>

#include <cctype>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace brixtool {

namespace {

// This is the largest entry read into memory, 128 MiB; a longer entry makes read fail.
constexpr zip_uint64_t kMaxEntry = 128u << 20;

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An archive open for reading, through a repaired copy when its end record
// misplaces a central directory that sits right before the record (as the
// module reads it).
class Zip {
public:
    // mBytes is the class's own copy of the bytes, so patching it below leaves the caller's bytes
    // untouched.
    explicit Zip(const std::vector<unsigned char>& bytes) : mBytes(bytes)
    {
        if (open()) return;
        const size_t n = mBytes.size();
        // Scans backwards for the end record signature, starting at the last place a 22-byte
        // record fits and going no further back than 22 + 65535 bytes from the end, which is the
        // record plus its longest comment.
        for (size_t at = n >= 22 ? n - 22 + 1 : 0; at-- > 0 && n - at < 22 + 65535;) {
            if (std::memcmp(&mBytes[at], "PK\x05\x06", 4) != 0) continue;
            // Offset 12 of the end record holds the central directory's size, and the directory is
            // taken to end exactly where the record starts.
            const uint32_t size = le32(&mBytes[at + 12]);
            // Only the last end record found is tried: any mismatch gives up and leaves the
            // archive unopened.
            if (size > at) return;
            const uint32_t start = uint32_t(at - size);
            if (std::memcmp(&mBytes[start], "PK\x01\x02", 4) != 0) return;
            // Writes the computed start into offset 16, the directory's offset, in little-endian
            // order; a record at 5000 with size 300 stores 4700.
            for (int i = 0; i < 4; ++i) mBytes[at + 16 + i] = (unsigned char)(start >> (8 * i));
            repaired = open();
            return;
        }
    }
    ~Zip()
    {
        if (mArchive) zip_discard(mArchive);
    }

    bool isOpen() const { return mArchive != nullptr; }
    zip_int64_t count() const { return mArchive ? zip_get_num_entries(mArchive, 0) : 0; }
    std::string name(zip_int64_t i) const
    {
        const char* n = zip_get_name(mArchive, zip_uint64_t(i), 0);
        return n ? n : "";
    }
    zip_int64_t find(const std::string& name) const { return zip_name_locate(mArchive, name.c_str(), 0); }
    // Reads in 64 KiB chunks. It returns true only when the stream ended cleanly, so a read error
    // or an entry over kMaxEntry returns false with out partly filled.
    bool read(zip_int64_t i, std::string* out) const
    {
        out->clear();
        zip_file_t* f = zip_fopen_index(mArchive, zip_uint64_t(i), 0);
        if (!f) return false;
        char chunk[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, chunk, sizeof chunk)) > 0 && out->size() + zip_uint64_t(n) <= kMaxEntry)
            out->append(chunk, size_t(n));
        zip_fclose(f);
        return n == 0;
    }

    bool repaired = false;

private:
    bool open()
    {
        zip_error_t error;
        zip_error_init(&error);
        // The source reads mBytes in place without taking ownership (freep 0), so mBytes must
        // outlive mArchive. When opening fails, the source still belongs to this code and is freed
        // here.
        zip_source_t* source = zip_source_buffer_create(mBytes.data(), mBytes.size(), 0, &error);
        mArchive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (!mArchive && source) zip_source_free(source);
        zip_error_fini(&error);
        return mArchive != nullptr;
    }

    std::vector<unsigned char> mBytes;
    zip_t* mArchive = nullptr;
};

// Folder entries, empty names and entries under __MACOSX/ are skipped by both the listing and the
// image scan.
bool ignorable(const std::string& name)
{
    return name.empty() || name.back() == '/' || name.compare(0, 9, "__MACOSX/") == 0;
}

std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

bool endsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

struct Listed {
    std::string layout;
    std::vector<std::pair<std::string, zip_int64_t>> animations; // id, entry
    size_t defaultIndex = 0;
};

// The archive's animations the way the module finds them.
Listed listAnimations(const Zip& zip)
{
    Listed listed;
    std::string manifest;
    const zip_int64_t m = zip.find("manifest.json");
    rapidjson::Document doc;
    if (m >= 0 && zip.read(m, &manifest)) {
        const size_t bom = manifest.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        doc.Parse(manifest.c_str() + bom, manifest.size() - bom);
    }
    if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("animations") && doc["animations"].IsArray()) {
        bool second = false;
        // A version string counts as v2 when its first character is '2' or above, as in "2.0" or
        // "3"; a numeric version counts as v2 at 2 or more.
        if (doc.HasMember("version") && doc["version"].IsString()) second = doc["version"].GetString()[0] >= '2';
        if (doc.HasMember("version") && doc["version"].IsNumber()) second = doc["version"].GetDouble() >= 2;
        std::string initial;
        if (doc.HasMember("activeAnimationId") && doc["activeAnimationId"].IsString())
            initial = doc["activeAnimationId"].GetString();
        if (doc.HasMember("initial") && doc["initial"].IsObject() && doc["initial"].HasMember("animation") &&
            doc["initial"]["animation"].IsString())
            initial = doc["initial"]["animation"].GetString();
        for (const auto& a : doc["animations"].GetArray()) {
            if (!a.IsObject() || !a.HasMember("id") || !a["id"].IsString() || !a["id"].GetStringLength()) continue;
            const std::string id = a["id"].GetString();
            bool seen = false;
            // Ids already listed are skipped, so the first occurrence of an id wins.
            for (const auto& l : listed.animations) seen = seen || l.first == id;
            if (seen) continue;
            // Each id is looked for as animations/ID.json, then as a/ID.json. Finding it in a/
            // marks the layout v2 whatever the version said, and an id found in neither place is
            // dropped.
            for (const char* folder : {"animations/", "a/"}) {
                const zip_int64_t e = zip.find(folder + id + ".json");
                if (e < 0) continue;
                if (folder[0] == 'a' && folder[1] == '/') second = true;
                // defaultIndex stays 0 when no listed id matches the initial one.
                if (id == initial) listed.defaultIndex = listed.animations.size();
                listed.animations.emplace_back(id, e);
                break;
            }
        }
        if (!listed.animations.empty()) {
            listed.layout = second ? "dotLottie v2 (a/, i/)" : "dotLottie v1 (animations/, images/)";
            return listed;
        }
    }
    // Falls back when the manifest is missing, does not parse, or names no entry that exists; the
    // reset drops anything set above.
    listed = Listed();
    listed.layout = "ZIP without manifest";
    for (int pass = 0; pass < 2; ++pass)
        for (zip_int64_t i = 0; i < zip.count(); ++i) {
            const std::string name = zip.name(i);
            // Pass 0 lists only entry 1, whatever its extension, so that entry comes first and is
            // the default. Pass 1 lists every other .json entry except manifest.json.
            if ((pass == 0) != (i == 1) || ignorable(name)) continue;
            if (pass == 1 && (!endsWith(lower(name), ".json") || name == "manifest.json")) continue;
            // The id is the file name without its folders and without a .json suffix of any case,
            // so anims/Walk.JSON gives Walk.
            std::string id = name.substr(name.rfind('/') + 1);
            if (endsWith(lower(id), ".json")) id.resize(id.size() - 5);
            listed.animations.emplace_back(id, i);
        }
    return listed;
}

// Why image bytes cannot be decoded, or "" when they can.
std::string imageProblem(const std::string& bytes, int* width, int* height)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // WebP is recognised by its RIFF/WEBP header and decoded in full into an RGBA buffer of width
    // * height * 4 bytes.
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0) {
        if (!WebPGetInfo(data, bytes.size(), width, height)) return "damaged WebP header";
        std::vector<uint8_t> pixels(size_t(*width) * size_t(*height) * 4);
        if (!WebPDecodeRGBAInto(data, bytes.size(), pixels.data(), pixels.size(), *width * 4))
            return "damaged WebP data";
        return "";
    }
    if (bytes.size() > 0x7fffffff) return "too large";
    int channels = 0;
    if (!stbi_info_from_memory(data, int(bytes.size()), width, height, &channels)) {
        // Only the PNG and JPEG decoders are compiled into stb_image here, so a GIF fails the
        // header check and gets its own message.
        if (bytes.compare(0, 3, "GIF") == 0) return "GIF images are not supported";
        return "not a PNG, JPEG or WebP image";
    }
    // A header can be valid while the data is not, so the image is decoded in full as RGBA and the
    // pixels are then discarded.
    stbi_uc* pixels = stbi_load_from_memory(data, int(bytes.size()), width, height, &channels, 4);
    if (!pixels) return std::string("damaged image data (") + stbi_failure_reason() + ")";
    stbi_image_free(pixels);
    return "";
}

bool isImageName(const std::string& name)
{
    const std::string n = lower(name);
    for (const char* ext : {".png", ".jpg", ".jpeg", ".webp", ".gif"})
        if (endsWith(n, ext)) return true;
    // Entries in images/ or i/ count as images whatever their extension, so they are checked and
    // reported too.
    return n.compare(0, 7, "images/") == 0 || n.compare(0, 2, "i/") == 0;
}

} // namespace

ArchiveContents examineArchive(const std::vector<unsigned char>& bytes, const Module& module)
{
    ArchiveContents contents;
    const Zip zip(bytes);
    if (!zip.isOpen()) return contents;
    contents.readable = true;
    contents.repaired = zip.repaired;
    const Listed listed = listAnimations(zip);
    contents.layout = listed.layout;
    for (const auto& [id, entry] : listed.animations) {
        ArchiveAnimation a;
        a.id = id;
        a.entry = zip.name(entry);
        // The module is handed the original archive bytes, not the repaired copy, and loads the
        // animation by id; loads records whether it returned a handle.
        void* handle = module.api().loadAnimation(bytes.data(), uint32_t(bytes.size()), id.c_str(), &a.width, &a.height,
                                                  &a.totalFrames, &a.frameRate);
        a.loads = handle != nullptr;
        module.api().destroy(handle);
        contents.animations.push_back(a);
    }
    for (zip_int64_t i = 0; i < zip.count(); ++i) {
        const std::string name = zip.name(i);
        if (ignorable(name) || !isImageName(name)) continue;
        ArchiveImage image;
        image.entry = name;
        std::string data;
        // An entry that cannot be read, including one over 128 MiB, is reported as a problem
        // rather than skipped.
        image.problem = zip.read(i, &data) ? imageProblem(data, &image.width, &image.height)
                                           : "cannot be unpacked (damaged or over 128 MiB)";
        contents.images.push_back(image);
    }
    return contents;
}

std::string archiveAnimationText(const std::vector<unsigned char>& bytes, const std::string& id)
{
    const Zip zip(bytes);
    if (!zip.isOpen()) return "";
    const Listed listed = listAnimations(zip);
    std::string text;
    for (size_t i = 0; i < listed.animations.size(); ++i) {
        // An empty id picks the default animation. Otherwise the text comes from the first listed
        // animation with that id whose entry can be read.
        const bool wanted = id.empty() ? i == listed.defaultIndex : listed.animations[i].first == id;
        if (wanted && zip.read(listed.animations[i].second, &text)) return text;
    }
    return "";
}

} // namespace brixtool
