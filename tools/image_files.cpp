/*
 * Turns image assets of a Lottie JSON document that point at files beside it into inline base64
 * data URIs. A streaming pass with ImageFileFinder first decides whether any asset names a file at
 * all. Only then is the document parsed into a tree. Each file-naming asset's joined path is
 * checked with staysInside, its file is read and encoded, and the tree is written back into the
 * caller's bytes. The report sorts those paths into embedded, missing and refused, and
 * imageWarnings turns the last two into messages.
 */
#include "image_files.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "input.h"

namespace brixtool {

namespace {

std::string base64(const std::string& bytes)
{
    // Encodes three bytes at a time into four digits. A final group of one or two bytes gets two
    // or three digits plus '=' padding, so "Ma" becomes "TWE=".
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Whether a relative path stays inside its folder: not absolute, no ".."
// part, no drive letter or backslash tricks.
bool staysInside(const std::string& path)
{
    // Rejects empty and rooted paths and any colon, which covers drive letters. Each part between
    // slash or backslash separators is then compared with "..", so "img/../x.png" is refused while
    // "img/..x.png" passes.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string mediaType(const std::string& name)
{
    // Only the text after the last dot counts, lowered: "photo.JPG" gives image/jpeg, and any
    // other or missing extension falls back to image/png.
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower((unsigned char)c));
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    return "image/png";
}

bool readFile(const std::string& path, std::string* out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // An empty file counts as unreadable, so it is reported missing rather than embedded as an
    // empty URI.
    return !f.bad() && !out->empty();
}

// Finds whether an image asset (an entry of the root's "assets" without
// "layers") names a file, reading the document as a stream of events: a
// document of millions of values costs no tree of them, and only one that
// names a file is then read whole to be rewritten.
class ImageFileFinder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ImageFileFinder> {
public:
    bool found() const { return mFound; }

    bool Default()
    {
        mKey = Field::Other;
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        const std::string_view key(s, n);
        // Keys matter only at the root (depth 1) and directly inside an asset (depth 3); deeper
        // keys leave mKey as Default set it.
        if (mDepth == 1) mKey = key == "assets" ? Field::Assets : Field::Other;
        else if (mDepth == 3 && mInAssets) mKey = key == "p" ? Field::FileName : Field::Other;
        if (mDepth == 3 && mInAssets && key == "layers") mAssetHasLayers = true;
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        const std::string_view value(s, n);
        // A "p" value counts only when it is non-empty and not already a data URI, the same test
        // embedImageFiles applies.
        if (mDepth == 3 && mInAssets && mKey == Field::FileName && !value.empty() && value.compare(0, 5, "data:") != 0)
            mAssetNamesFile = true;
        return Default();
    }
    bool StartObject()
    {
        // Both asset flags are cleared as each asset object opens, so one asset's findings never
        // carry into the next.
        if (mDepth == 2 && mInAssets) mAssetHasLayers = mAssetNamesFile = false;
        ++mDepth;
        return Default();
    }
    bool EndObject(rapidjson::SizeType)
    {
        --mDepth;
        // The asset is judged only as it closes, so a "layers" key that comes after "p" still
        // disqualifies it.
        if (mDepth == 2 && mInAssets && mAssetNamesFile && !mAssetHasLayers) mFound = true;
        // Nothing after the first such asset changes the answer.
        return !mFound;
    }
    bool StartArray()
    {
        // Only an array that is the value of the root's "assets" key starts asset tracking.
        if (mDepth == 1 && mKey == Field::Assets) mInAssets = true;
        ++mDepth;
        return Default();
    }
    bool EndArray(rapidjson::SizeType)
    {
        --mDepth;
        // Any array closing back to root depth ends asset tracking.
        if (mDepth == 1) mInAssets = false;
        return true;
    }

private:
    enum class Field : uint8_t { Other, Assets, FileName };
    // Counts the objects and arrays now open: 1 inside the root object, 2 inside the assets array,
    // 3 inside one asset.
    int mDepth = 0;
    // The key the next value belongs to. Default resets it after every value, so a stale key never
    // applies to a later one.
    Field mKey = Field::Other;
    bool mInAssets = false;
    bool mAssetHasLayers = false;
    bool mAssetNamesFile = false;
    bool mFound = false;
};

bool namesImageFiles(const char* text, size_t length)
{
    rapidjson::MemoryStream memory(text, length);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    ImageFileFinder finder;
    rapidjson::Reader reader;
    // Iterative parsing keeps deep nesting off the call stack. When the handler returns false the
    // parse stops early, and the parse result is ignored because found() already holds what was
    // seen.
    reader.Parse<rapidjson::kParseIterativeFlag>(stream, finder);
    return finder.found();
}

} // namespace

ImageFileReport embedImageFiles(const std::string& documentPath, std::vector<unsigned char>* bytes)
{
    ImageFileReport report;
    // Standard input, archives, input starting with byte 0x1f and empty input are returned
    // untouched with an empty report.
    if (documentPath == "-" || bytes->empty() || looksLikeArchive(*bytes) || (*bytes)[0] == 0x1f) return report;
    // The three bytes EF BB BF are skipped when they lead, so both parsers start at the JSON text.
    size_t skip = bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF ? 3 : 0;
    const char* text = reinterpret_cast<const char*>(bytes->data()) + skip;
    if (!namesImageFiles(text, bytes->size() - skip)) return report;
    rapidjson::Document doc;
    doc.Parse(text, bytes->size() - skip);
    // The tree parse decides: a malformed document or a non-object root ends here even if the
    // streaming pass found a file.
    if (doc.HasParseError() || !doc.IsObject()) return report;
    auto assets = doc.FindMember("assets");
    if (assets == doc.MemberEnd() || !assets->value.IsArray()) return report;

    const size_t slash = documentPath.rfind('/');
    // The folder keeps its trailing slash, or is empty for a bare name. With "anims/hero.json",
    // "u" "images" and "p" "img_0.png", the code reads "anims/images/img_0.png" and reports
    // "images/img_0.png".
    const std::string folder = slash == std::string::npos ? "" : documentPath.substr(0, slash + 1);
    bool changed = false;
    for (auto& asset : assets->value.GetArray()) {
        // Assets with "layers" are skipped without any report entry. So are assets whose "p" is
        // missing, not a string, empty or already a data URI.
        if (!asset.IsObject() || asset.HasMember("layers")) continue;
        auto p = asset.FindMember("p");
        if (p == asset.MemberEnd() || !p->value.IsString()) continue;
        const std::string name = p->value.GetString();
        if (name.empty() || name.compare(0, 5, "data:") == 0) continue;
        auto u = asset.FindMember("u");
        std::string sub = u != asset.MemberEnd() && u->value.IsString() ? u->value.GetString() : "";
        if (!sub.empty() && sub.back() != '/') sub += '/';
        const std::string relative = sub + name;
        // The check covers the joined "u" and "p", so a "u" of ".." is refused just as a climbing
        // "p" is.
        if (!staysInside(relative)) {
            report.refused.push_back(relative);
            continue;
        }
        std::string contents;
        if (!readFile(folder + relative, &contents)) {
            report.missing.push_back(relative);
            continue;
        }
        const std::string uri = "data:" + mediaType(name) + ";base64," + base64(contents);
        // SetString with the allocator copies the URI into the document, so it outlives the local
        // string. Then "u" is emptied, and "e" is set to 1 or added if it is absent.
        p->value.SetString(uri.c_str(), rapidjson::SizeType(uri.size()), doc.GetAllocator());
        if (u != asset.MemberEnd()) u->value.SetString("", doc.GetAllocator());
        auto e = asset.FindMember("e");
        if (e != asset.MemberEnd()) e->value.SetInt(1);
        else asset.AddMember("e", 1, doc.GetAllocator());
        report.embedded.push_back(relative);
        changed = true;
    }
    // Without an embedded file the bytes stay exactly as read. Otherwise the whole document is
    // rewritten compactly, dropping its original formatting and any skipped leading bytes.
    if (!changed) return report;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    bytes->assign(buffer.GetString(), buffer.GetString() + buffer.GetSize());
    return report;
}

std::vector<std::string> imageWarnings(const std::string& documentPath, const ImageFileReport& report)
{
    std::vector<std::string> lines;
    // Missing files are listed before refused paths, each group in asset order.
    for (const std::string& f : report.missing)
        lines.push_back(displayName(documentPath) + ": image " + f + " not found; drawn without it");
    for (const std::string& f : report.refused)
        lines.push_back(displayName(documentPath) + ": image path " + f + " leaves the document's folder; not read");
    return lines;
}

} // namespace brixtool
