/*
 * Lists the animations in a zip archive and reads its entries within a shared unpacking budget.
 * open reads the manifest with JsonTokenReader and looks up each listed id under the folders of
 * both layouts. When the manifest is absent, unreadable or names no present animation, open falls
 * back to listing candidate entries in archive order, with the second entry first. readEntry and
 * readImage add to mUnpacked, a running total that keeps everything unpacked through them within
 * kMaxUnpackedBytes. The manifest itself is read outside that budget.
 */
#include "parser/package.h"

#include <cstdio>
#include <cstring>

#include "parser/json_reader.h"

namespace brix {

namespace {

// The manifest is read up to 1 MiB.
constexpr size_t kMaxManifestSize = size_t(1) << 20;
// A built path that would not fit this buffer is skipped, not truncated.
constexpr size_t kMaxPath = 1024;

char* skipByteOrderMark(char* text)
{
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    // Relies on the NUL terminator: a shorter text fails a comparison before bytes beyond it are
    // read.
    return b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? text + 3 : text;
}

bool endsWithJson(const char* name)
{
    const size_t n = std::strlen(name);
    // Case-insensitive suffix test: "Anim.JSON" matches, while "json" and ".jso" do not.
    if (n < 5) return false;
    const char* ext = name + n - 5;
    const char* want = ".json";
    for (int i = 0; i < 5; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

// The text of a string member, or nullptr (the value is skipped) when the
// member holds something else.
const char* readStringOrSkip(JsonTokenReader& reader)
{
    if (reader.peekType() == JsonType::String) return reader.readString();
    reader.skipMember();
    return nullptr;
}

// What the manifest says; the strings point into the manifest text.
struct ManifestFields {
    bool secondLayout = false;
    const char* initial = nullptr;
    List<const char*> ids;
};

// "version": a number or a string, 2 and above name the second layout; any
// other value leaves the layout as it was.
void readVersion(JsonTokenReader& reader, bool& secondLayout)
{
    // A number counts from 2 up, so 1.5 stays the first layout. A string looks only at its first
    // character: "2.0" means the second layout, but "10" means the first.
    if (reader.peekType() == JsonType::Number) secondLayout = reader.readDouble() >= 2;
    else if (const char* v = readStringOrSkip(reader)) secondLayout = v[0] >= '2' && v[0] <= '9';
}

// "initial": {"animation": id}; the last string given wins.
void readInitialAnimation(JsonTokenReader& reader, const char*& initial)
{
    reader.enterObject();
    while (const char* k = reader.nextKey()) {
        if (!std::strcmp(k, "animation")) {
            // A non-string value is skipped and keeps any earlier id.
            if (const char* id = readStringOrSkip(reader)) initial = id;
        } else {
            reader.skipMember();
        }
    }
}

// The non-empty string "id" of one entry of "animations". False when the id
// list cannot grow.
bool readAnimationEntry(JsonTokenReader& reader, List<const char*>& ids)
{
    reader.enterObject();
    while (const char* k = reader.nextKey()) {
        if (std::strcmp(k, "id") != 0) {
            reader.skipMember();
            continue;
        }
        const char* id = readStringOrSkip(reader);
        // Empty ids are dropped. Duplicates are kept here and filtered out by addListedAnimations.
        if (id && id[0] && !ids.push(id)) return false;
    }
    return true;
}

// "animations": an array of objects; other elements are skipped.
bool readAnimationIds(JsonTokenReader& reader, List<const char*>& ids)
{
    reader.enterArray();
    while (reader.nextElement()) {
        if (reader.peekType() != JsonType::Object) {
            reader.skipValue();
            continue;
        }
        if (!readAnimationEntry(reader, ids)) return false;
    }
    return true;
}

// False when the manifest is not a readable object or the ids do not fit.
bool readManifestFields(JsonTokenReader& reader, ManifestFields& fields)
{
    // The manifest's top-level value must be an object.
    if (!reader.advance() || !reader.enterObject()) return false;
    while (const char* key = reader.nextKey()) {
        if (!std::strcmp(key, "version")) {
            readVersion(reader, fields.secondLayout);
        } else if (!std::strcmp(key, "activeAnimationId")) {
            // Both "activeAnimationId" and "initial" set the same field, so whichever comes later
            // in the text wins.
            if (const char* id = readStringOrSkip(reader)) fields.initial = id;
        } else if (!std::strcmp(key, "initial") && reader.peekType() == JsonType::Object) {
            readInitialAnimation(reader, fields.initial);
        } else if (!std::strcmp(key, "animations") && reader.peekType() == JsonType::Array) {
            if (!readAnimationIds(reader, fields.ids)) return false;
        } else {
            reader.skipMember();
        }
    }
    // A grammar error anywhere makes the whole manifest unreadable, even after ids were gathered.
    return reader.isValid();
}

} // namespace

bool Package::open(const uint8_t* bytes, size_t length)
{
    // Only an unreadable archive fails. A manifest that cannot be used leads to the fallback
    // listing.
    if (!mArchive.open(bytes, length)) return false;
    if (!readManifest()) {
        // Drops any animations a half-read manifest had already added.
        mAnimations.clear();
        mLayout = PackageLayout::NoManifest;
        mDefault = 0;
        listCandidates();
    }
    return true;
}

int64_t Package::find(const char* id) const
{
    if (!id) return -1;
    // Exact, case-sensitive comparison; with equal ids the first index wins.
    for (uint32_t i = 0; i < mAnimations.size(); ++i)
        if (!std::strcmp(mAnimations[i].id.c_str(), id)) return i;
    return -1;
}

ByteBuffer Package::readEntry(uint64_t entry, size_t* length)
{
    *length = 0;
    const size_t left = kMaxUnpackedBytes - mUnpacked;
    // Each read is limited by the per-entry bound and by what is left of the total budget,
    // whichever is smaller.
    const size_t limit = left < kMaxArchiveEntrySize ? left : kMaxArchiveEntrySize;
    size_t unpacked = 0;
    ByteBuffer bytes = mArchive.read(entry, limit, length, &unpacked);
    // Clamped so mUnpacked never exceeds kMaxUnpackedBytes, which keeps `left` from wrapping below
    // zero.
    mUnpacked += unpacked < left ? unpacked : left;
    return bytes;
}

bool Package::addAnimation(const char* id, uint64_t entry)
{
    PackageAnimation* animation = mAnimations.pushDefault();
    if (!animation) return false;
    animation->entry = entry;
    if (animation->id.assign(id)) return true;
    // Removed again when the id cannot be copied in, so no entry stays without an id.
    mAnimations.popBack();
    return false;
}

bool Package::readManifest()
{
    // The name must match exactly at the archive's root; a manifest inside a folder is not found.
    const int64_t manifest = mArchive.find("manifest.json");
    if (manifest == ZipArchive::kNoEntry) return false;
    size_t length = 0;
    ByteBuffer text = mArchive.read(uint64_t(manifest), kMaxManifestSize, &length);
    if (text.empty()) return false;

    // The strings in `fields` point into `text`, which lives only until this function returns.
    JsonTokenReader reader(skipByteOrderMark(text.chars()));
    ManifestFields fields;
    if (!readManifestFields(reader, fields)) return false;
    if (!addListedAnimations(fields.ids, fields.secondLayout)) return false;
    // A manifest whose ids are all absent from the archive counts as no manifest.
    if (mAnimations.empty()) return false;
    mLayout = fields.secondLayout ? PackageLayout::ManifestV2 : PackageLayout::ManifestV1;
    const int64_t marked = fields.initial ? find(fields.initial) : -1;
    // An initial id that is missing or not listed falls back to the first animation.
    mDefault = marked >= 0 ? uint32_t(marked) : 0;
    return true;
}

bool Package::addListedAnimations(const List<const char*>& ids, bool& secondLayout)
{
    // Each listed animation in the folder of either layout; ones the archive
    // lacks are left out.
    char path[kMaxPath];
    for (const char* id : ids) {
        // "animations/" is tried first, so an id present in both folders takes its entry from the
        // first layout.
        for (const char* folder : {"animations/", "a/"}) {
            const int n = std::snprintf(path, sizeof path, "%s%s.json", folder, id);
            if (n <= 0 || size_t(n) >= sizeof path) continue;
            const int64_t entry = mArchive.find(path);
            // A repeated id keeps only its first entry.
            if (entry == ZipArchive::kNoEntry || find(id) >= 0) continue;
            if (!addAnimation(id, uint64_t(entry))) return false;
            // One id found under "a/" switches the layout to the second, whatever "version" said.
            if (folder[0] == 'a' && folder[1] == '/') secondLayout = true;
            break;
        }
    }
    return true;
}

void Package::listCandidates()
{
    // The second entry comes first whatever its name: that is where archives
    // without a manifest have always kept their document.
    const uint64_t count = mArchive.entryCount();
    char id[kMaxPath];
    for (uint64_t pass = 0; pass < 2; ++pass) {
        for (uint64_t i = 0; i < count; ++i) {
            // Pass 0 takes only index 1, and pass 1 takes every other index. With four entries the
            // order is 1, 0, 2, 3, where pass 1 keeps only the ".json" names.
            if ((pass == 0) != (i == 1) || mArchive.isIgnorable(i)) continue;
            const char* name = mArchive.entryName(i);
            // Only the exact root name is excluded, so "x/manifest.json" is still a candidate.
            if (pass == 1 && (!endsWithJson(name) || !std::strcmp(name, "manifest.json"))) continue;
            // The id is the file name without its folder and extension.
            const char* slash = std::strrchr(name, '/');
            const char* base = slash ? slash + 1 : name;
            size_t n = std::strlen(base);
            // "docs/anim.json" gives "anim". A name without ".json", possible only for the second
            // entry, is kept whole.
            if (endsWithJson(base)) n -= 5;
            // An overlong name is cut to 1023 characters.
            if (n >= sizeof id) n = sizeof id - 1;
            std::memcpy(id, base, n);
            id[n] = '\0';
            // Stops listing when the list cannot grow; entries already added stay.
            if (!addAnimation(id, i)) return;
        }
    }
}

ByteBuffer Package::readImage(uint64_t animationEntry, const char* folder, const char* name)
{
    if (!name || !name[0]) return ByteBuffer();
    const char* entryName = mArchive.entryName(animationEntry);
    const char* lastSlash = std::strrchr(entryName, '/');
    // The animation entry's folder with its slash, e.g. 11 characters for "animations/x.json", or
    // 0 at the root.
    const int besideLength = lastSlash ? int(lastSlash - entryName + 1) : 0;
    if (!folder) folder = "";
    while (folder[0] == '/' || (folder[0] == '.' && folder[1] == '/')) folder += folder[0] == '/' ? 1 : 2;
    const size_t folderLength = std::strlen(folder);
    // A slash is added only between a non-empty folder and the name when the folder lacks one.
    const char* separator = folderLength && folder[folderLength - 1] != '/' ? "/" : "";

    char path[kMaxPath];
    // For entry "animations/x.json", folder "images" and name "p.png", the candidates are
    // "animations/images/p.png", "images/p.png", "images/p.png", "i/p.png" and "animations/p.png".
    for (int candidate = 0; candidate < 5; ++candidate) {
        int n = 0;
        switch (candidate) {
        case 0:
            n = std::snprintf(path, sizeof path, "%.*s%s%s%s", besideLength, entryName, folder, separator, name);
            break;
        case 1: n = std::snprintf(path, sizeof path, "%s%s%s", folder, separator, name); break;
        case 2: n = std::snprintf(path, sizeof path, "images/%s", name); break;
        case 3: n = std::snprintf(path, sizeof path, "i/%s", name); break;
        default: n = std::snprintf(path, sizeof path, "%.*s%s", besideLength, entryName, name); break;
        }
        if (n <= 0 || size_t(n) >= sizeof path) continue;
        const int64_t entry = mArchive.find(path);
        // An image name never resolves to the animation's own entry.
        if (entry == ZipArchive::kNoEntry || uint64_t(entry) == animationEntry) continue;
        size_t length = 0;
        // The first path found is returned, even when its read comes back empty; later candidates
        // are not tried.
        return readEntry(uint64_t(entry), &length);
    }
    return ByteBuffer();
}

} // namespace brix
