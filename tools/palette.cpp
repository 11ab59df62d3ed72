/*
 * Builds a palette from exact colour counts and maps colours to it. ColourHistogram counts each
 * 0xRRGGBB in an open-addressed hash table. build returns the colours directly when they fit;
 * otherwise it splits them by median cut, refines the box means with a few k-means rounds under
 * the same channel weights, and keeps a cluster's dominant colour exactly. PaletteMatcher answers
 * nearest-colour queries through a 65536-slot cache and derives a spacing figure from the palette.
 */
#include "palette.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace brixtool {

namespace {

// Red, green and blue weights, the same as in colourDistance; used both for median cut's spread
// and for k-means distance.
constexpr int kWeights[3] = {2, 4, 3};

// c is 0 for red, 1 for green and 2 for blue, giving shifts of 16, 8 and 0; channel(0x123456, 1)
// is 0x34.
int channel(uint32_t rgb, int c) { return int(rgb >> (16 - 8 * c)) & 255; }

struct Entry {
    uint32_t rgb;
    uint32_t count;
};

// A run of entries that becomes one palette colour.
struct Box {
    // Half-open range [begin, end) into the entries vector, which median cut reorders in place.
    size_t begin, end;
    double error = 0; // weighted squared spread around the mean
    int axis = 0;     // the channel that spreads most
};

void measure(const std::vector<Entry>& entries, Box* box)
{
    double n = 0, sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    for (size_t i = box->begin; i < box->end; ++i) {
        const double w = entries[i].count;
        n += w;
        for (int c = 0; c < 3; ++c) {
            const double v = channel(entries[i].rgb, c);
            sum[c] += w * v;
            sq[c] += w * v * v;
        }
    }
    box->error = 0;
    double widest = -1;
    for (int c = 0; c < 3; ++c) {
        // sq minus sum squared over n is the weighted sum of squared deviations from the mean, so
        // a box holding one colour has zero spread.
        const double spread = kWeights[c] * (sq[c] - sum[c] * sum[c] / n);
        box->error += spread;
        if (spread > widest) {
            widest = spread;
            box->axis = c;
        }
    }
    // A box of a single entry cannot be split, so its error is forced to 0 and it is never picked.
    if (box->end - box->begin < 2) box->error = 0;
}

// Median cut: split the box with the largest error at the weighted median
// of its widest channel until there are enough boxes.
std::vector<Box> medianCut(std::vector<Entry>& entries, size_t maxColours)
{
    std::vector<Box> boxes = {{0, entries.size()}};
    measure(entries, &boxes[0]);
    // Stops at maxColours boxes, or earlier once no box has any spread left.
    while (boxes.size() < maxColours) {
        size_t worst = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].error > boxes[worst].error) worst = i;
        Box box = boxes[worst];
        if (box.error <= 0) break;
        const int axis = box.axis;
        // Sorting only this box's range along its widest channel leaves every other box's range
        // intact.
        std::sort(entries.begin() + long(box.begin), entries.begin() + long(box.end),
                  [axis](const Entry& a, const Entry& b) { return channel(a.rgb, axis) < channel(b.rgb, axis); });
        uint64_t total = 0, running = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += entries[i].count;
        // split ends just after the weighted median but never past end - 1, so both halves keep an
        // entry; counts 1, 1, 6 over [0, 3) reach running 1 then 2, never half of 8, and split is
        // 2, isolating the heavy colour.
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            running += entries[i].count;
            split = i + 1;
            if (running * 2 >= total) break;
        }
        Box low = {box.begin, split}, high = {split, box.end};
        measure(entries, &low);
        measure(entries, &high);
        // The low half replaces the split box and the high half is appended, so the box order
        // carries no meaning.
        boxes[worst] = low;
        boxes.push_back(high);
    }
    return boxes;
}

} // namespace

bool parseDither(const std::string& text, Dither* dither)
{
    if (text == "none") *dither = Dither::None;
    else if (text == "fs") *dither = Dither::FloydSteinberg;
    else if (text == "ordered") *dither = Dither::Ordered;
    else return false;
    return true;
}

void ColourHistogram::add(uint32_t rgb)
{
    // The table grows whenever it would become more than half full, which keeps probe chains short
    // and a free slot always available; the first add on an empty table grows it to 4096 slots.
    if (mUsed.size() * 2 >= mKeys.size()) grow();
    // Keys store colour + 1 so black differs from the free marker 0; the top byte of rgb is
    // dropped.
    const uint32_t key = (rgb & 0xFFFFFF) + 1;
    const size_t mask = mKeys.size() - 1;
    // Multiplicative hashing, then linear probing with wraparound; the mask works because the
    // capacity is always a power of two.
    for (size_t slot = (key * 2654435761u) & mask;; slot = (slot + 1) & mask) {
        if (mKeys[slot] == key) {
            ++mCounts[slot];
            return;
        }
        if (mKeys[slot] == 0) {
            mKeys[slot] = key;
            mCounts[slot] = 1;
            // Each new slot is recorded once, so clear, grow and build visit only occupied slots.
            mUsed.push_back(uint32_t(slot));
            return;
        }
    }
}

void ColourHistogram::grow()
{
    std::vector<uint32_t> keys, counts;
    for (uint32_t slot : mUsed) {
        keys.push_back(mKeys[slot]);
        counts.push_back(mCounts[slot]);
    }
    const size_t capacity = std::max<size_t>(4096, mKeys.size() * 2);
    mKeys.assign(capacity, 0);
    mCounts.assign(capacity, 0);
    mUsed.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        add(keys[i] - 1);
        // add sets a new entry's count to 1, so the saved count replaces it; reinsertion never
        // grows again because the new table is at most a quarter full.
        mCounts[mUsed.back()] = counts[i];
    }
}

void ColourHistogram::clear()
{
    // Counts are left stale on purpose: add writes 1 when it claims a free slot.
    for (uint32_t slot : mUsed) mKeys[slot] = 0;
    mUsed.clear();
}

Palette ColourHistogram::build(size_t maxColours) const
{
    std::vector<Entry> entries;
    entries.reserve(mUsed.size());
    for (uint32_t slot : mUsed) entries.push_back({mKeys[slot] - 1, mCounts[slot]});
    // When every distinct colour fits, the palette is those colours, sorted, with no clustering.
    if (entries.size() <= maxColours) {
        Palette exact;
        for (const Entry& e : entries) exact.push_back(e.rgb);
        std::sort(exact.begin(), exact.end());
        return exact;
    }
    const std::vector<Box> boxes = medianCut(entries, maxColours);

    // Start k-means from the boxes' means.
    std::vector<double> centres(boxes.size() * 3);
    // Each box's weighted mean is a starting centre; boxes are never empty because every split
    // leaves an entry on each side.
    for (size_t k = 0; k < boxes.size(); ++k) {
        double n = 0, sum[3] = {0, 0, 0};
        for (size_t i = boxes[k].begin; i < boxes[k].end; ++i) {
            n += entries[i].count;
            for (int c = 0; c < 3; ++c) sum[c] += double(entries[i].count) * channel(entries[i].rgb, c);
        }
        for (int c = 0; c < 3; ++c) centres[k * 3 + size_t(c)] = sum[c] / n;
    }
    // Many distinct colours (soft gradients) need fewer rounds to settle.
    const int rounds = entries.size() > 100000 ? 2 : 4;
    std::vector<uint32_t> owner(entries.size());
    // There are rounds + 1 assignment passes but only rounds centre updates, so the final owners
    // match the final centres.
    for (int round = 0; round <= rounds; ++round) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const int r = channel(entries[i].rgb, 0), g = channel(entries[i].rgb, 1), b = channel(entries[i].rgb, 2);
            double best = 1e30;
            for (size_t k = 0; k < boxes.size(); ++k) {
                const double dr = r - centres[k * 3], dg = g - centres[k * 3 + 1], db = b - centres[k * 3 + 2];
                const double d = kWeights[0] * dr * dr + kWeights[1] * dg * dg + kWeights[2] * db * db;
                if (d < best) {
                    best = d;
                    owner[i] = uint32_t(k);
                }
            }
        }
        if (round == rounds) break;
        std::vector<double> sums(boxes.size() * 4, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            double* s = &sums[owner[i] * 4];
            s[3] += entries[i].count;
            for (int c = 0; c < 3; ++c) s[c] += double(entries[i].count) * channel(entries[i].rgb, c);
        }
        // A centre that lost all its colours keeps its previous position.
        for (size_t k = 0; k < boxes.size(); ++k)
            if (sums[k * 4 + 3] > 0)
                for (int c = 0; c < 3; ++c) centres[k * 3 + size_t(c)] = sums[k * 4 + size_t(c)] / sums[k * 4 + 3];
    }

    // A colour holding most of its cluster is kept exactly.
    std::vector<double> weight(boxes.size(), 0);
    std::vector<Entry> heaviest(boxes.size(), Entry{0, 0});
    for (size_t i = 0; i < entries.size(); ++i) {
        weight[owner[i]] += entries[i].count;
        if (entries[i].count > heaviest[owner[i]].count) heaviest[owner[i]] = entries[i];
    }
    Palette palette;
    for (size_t k = 0; k < boxes.size(); ++k) {
        // A cluster with no colours left gives no entry, so the palette may be shorter than
        // maxColours.
        if (weight[k] <= 0) continue;
        uint32_t rgb;
        // The heaviest colour is kept when it holds at least 40% of the cluster weight (count ×
        // 2.5 ≥ weight): 40 of 100 qualifies, 39 does not.
        if (heaviest[k].count * 2.5 >= weight[k]) {
            rgb = heaviest[k].rgb;
        } else {
            rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb |= uint32_t(std::clamp(std::lround(centres[k * 3 + size_t(c)]), 0L, 255L)) << (16 - 8 * c);
        }
        palette.push_back(rgb);
    }
    std::sort(palette.begin(), palette.end());
    // Separate clusters can end on the same colour, so duplicates are removed after sorting.
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

PaletteMatcher::PaletteMatcher(const Palette& palette)
    : mPalette(palette), mKeys(size_t(1) << 16, 0), mIndex(size_t(1) << 16, 0)
{
    // An empty palette gets a single black entry so nearest always has an index to return.
    if (mPalette.empty()) mPalette.push_back(0);
    // Half the mean distance to the nearest other colour, for ordered dithering.
    double total = 0;
    for (size_t i = 0; i < mPalette.size(); ++i) {
        int best = INT_MAX;
        for (size_t j = 0; j < mPalette.size(); ++j) {
            if (i == j) continue;
            int d = 0;
            // This distance is the largest single-channel difference, not the weighted one used
            // for matching.
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(channel(mPalette[i], c) - channel(mPalette[j], c)));
            best = std::min(best, d);
        }
        // A one-colour palette has no other colour and adds 0.
        total += best == INT_MAX ? 0 : best;
    }
    // mSpacing is the integer mean of the nearest-neighbour distances clamped to 2..48; two
    // colours 0x000000 and 0x640000 are each 100 apart, which clamps to 48.
    mSpacing = std::clamp(int(total / double(mPalette.size())), 2, 48);
}

uint8_t PaletteMatcher::nearest(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    // The top 16 bits of the multiplicative hash choose one of 65536 slots; a colliding colour
    // simply replaces the cached one.
    const size_t slot = ((rgb * 2654435761u) >> 16) & 0xFFFF;
    // The 0x1000000 bit marks a filled slot, so cached black differs from an unused slot holding
    // 0.
    if (mKeys[slot] == (rgb | 0x1000000)) return mIndex[slot];
    int best = INT_MAX;
    uint8_t index = 0;
    // Only a strictly smaller distance replaces the best, so ties keep the lower palette index.
    for (size_t i = 0; i < mPalette.size(); ++i) {
        const int d =
            colourDistance(r - channel(mPalette[i], 0), g - channel(mPalette[i], 1), b - channel(mPalette[i], 2));
        if (d < best) {
            best = d;
            index = uint8_t(i);
        }
    }
    mKeys[slot] = rgb | 0x1000000;
    mIndex[slot] = index;
    return index;
}

double PaletteMatcher::meanSquaredError(const std::vector<uint32_t>& colours)
{
    if (colours.empty()) return 0;
    double sum = 0;
    for (uint32_t rgb : colours) {
        const int r = channel(rgb, 0), g = channel(rgb, 1), b = channel(rgb, 2);
        const uint32_t p = mPalette[nearest(r, g, b)];
        const int dr = r - channel(p, 0), dg = g - channel(p, 1), db = b - channel(p, 2);
        sum += dr * dr + dg * dg + db * db;
    }
    // The sum covers three channels per colour, hence the division by 3 × count; unlike matching,
    // this error is unweighted.
    return sum / (3.0 * double(colours.size()));
}

} // namespace brixtool
