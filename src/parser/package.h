// A dotLottie archive: its animations, found through its manifest, and the
// image files its animations name.
//
// Two manifest layouts are in use: the first keeps animations in
// "animations/<id>.json" and images in "images/", the second in "a/<id>.json"
// and "i/". Archives without a manifest hold their document in the second
// entry, or in some other ".json" entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/list.h"
#include "base/small_string.h"
#include "parser/archive_reader.h"
#include "parser/byte_buffer.h"

namespace brix {

enum class PackageLayout : uint8_t { NoManifest, ManifestV1, ManifestV2 };

struct PackageAnimation {
    SmallString id;
    uint64_t entry = 0;
};

class Package {
public:
    // Everything one load may unpack from an archive, animations and images
    // together: each entry is bounded, and so is their sum.
    static constexpr size_t kMaxUnpackedBytes = size_t(256) << 20;

    // False when the bytes are not a readable archive.
    bool open(const uint8_t* bytes, size_t length);

    PackageLayout layout() const { return mLayout; }
    // In manifest order; without a manifest the entries that may hold a
    // document, the second entry first.
    const List<PackageAnimation>& animations() const { return mAnimations; }
    // The animation shown when none is asked for: the one the manifest marks
    // as initial or active, else its first; without a manifest the first
    // candidate that turns out to be a document (see DocumentParser).
    uint32_t defaultAnimation() const { return mDefault; }
    // The index of the animation with this id, or -1.
    int64_t find(const char* id) const;

    // The entry's unpacked bytes, NUL-terminated (see ZipArchive::read),
    // counted against the unpacking budget.
    ByteBuffer readEntry(uint64_t entry, size_t* length);
    // The bytes of an image file an animation stored in the given entry names
    // by folder ("u") and file name ("p"): looked up next to the animation,
    // from the archive's root, and in the image folders of both layouts.
    ByteBuffer readImage(uint64_t animationEntry, const char* folder, const char* name);

    const ZipArchive& archive() const { return mArchive; }

private:
    bool readManifest();
    bool addListedAnimations(const List<const char*>& ids, bool& secondLayout);
    bool addAnimation(const char* id, uint64_t entry);
    void listCandidates();

    ZipArchive mArchive;
    List<PackageAnimation> mAnimations;
    PackageLayout mLayout = PackageLayout::NoManifest;
    uint32_t mDefault = 0;
    size_t mUnpacked = 0;
};

} // namespace brix
