/*
 * Tests gradient colour tables, spread mapping, the shared table cache and the pixel fetchers.
 * buildTable fills a premultiplied ARGB table from a stop list and an opacity. tableFor goes
 * through the process-wide cache, keyed by gradientTableKey, and hands out ref-counted tables. The
 * fetchers turn each pixel of a run into a table index, using state that setupLinear or
 * setupRadial prepares in GradientFetchData. The GradientFetch fixture reads those indices back
 * directly through an identity table, and the last test checks the SSE2 fetchers against the
 * scalar ones byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "paint/gradient.h"

namespace brix {
namespace {

// Colours are given alpha first, so kRed packs to 0xFFFF0000 and kBlue to 0xFF0000FF in the tables
// below.
constexpr Color kRed{255, 255, 0, 0};
constexpr Color kBlue{255, 0, 0, 255};

std::vector<uint32_t> tableOf(const std::vector<GradientStop>& stops, float opacity = 1.0f)
{
    // Pre-filled with a marker value, so any entry that buildTable leaves unwritten breaks the
    // expectations; even an empty stop list must overwrite every entry.
    std::vector<uint32_t> table(kGradientTableSize, 0xDEADBEEFu);
    buildTable(stops, opacity, table.data(), kGradientTableSize);
    return table;
}

// True when each colour byte of a packed ARGB pixel is at most its alpha byte, the rule a
// premultiplied pixel keeps.
bool premultipliedValid(uint32_t p)
{
    const uint32_t a = p >> 24;
    return ((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a;
}

TEST(GradientTable, TwoStopsRunFromFirstToLastColour)
{
    const std::vector<uint32_t> table = tableOf({{0, kRed}, {1, kBlue}});
    EXPECT_EQ(table[0], 0xFFFF0000u);
    EXPECT_EQ(table[1023], 0xFF0000FFu);
    // Entry 512 sits 512/1023 ≈ 0.5 of the way along, so red and blue each land near 255 × 0.5 ≈
    // 127.
    EXPECT_NEAR(int((table[512] >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(int(table[512] & 0xFF), 127, 2);
    // Starts at 1 so each entry can be compared with the one before it.
    for (int i = 1; i < kGradientTableSize; ++i) {
        ASSERT_EQ(table[i] >> 24, 255u) << i;                                 // a blend of opaque stops is opaque
        ASSERT_LE((table[i] >> 16) & 0xFF, (table[i - 1] >> 16) & 0xFF) << i; // red only falls
        ASSERT_GE(table[i] & 0xFF, table[i - 1] & 0xFF) << i;                 // blue only rises
    }
}

TEST(GradientTable, DegenerateStopListsGiveUniformTables)
{
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        float opacity;
        uint32_t every;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case expects one value in every entry. White at opacity 0.5 gives 255 × 0.5 = 127.5,
    // stored as 0x7F in all four bytes. Negative or NaN opacity gives a transparent table, as an
    // empty stop list does, while a single stop fills the table with its own colour wherever it
    // sits.
    const Case cases[] = {
        {"no stops", {}, 1.0f, 0},
        {"one stop", {{0.3f, kBlue}}, 1.0f, 0xFF0000FFu},
        {"half opacity", {{0, {255, 255, 255, 255}}, {1, {255, 255, 255, 255}}}, 0.5f, 0x7F7F7F7Fu},
        {"two equal stops",
         {{0, {200, 10, 20, 30}}, {0.7f, {200, 10, 20, 30}}},
         1.0f,
         Color{200, 10, 20, 30}.premultiplied()},
        // Above 1 would give colour above alpha; it is the same as 1.
        {"opacity above one", {{0, kRed}}, 3.0f, 0xFFFF0000u},
        {"huge opacity", {{0, kRed}}, 1e30f, 0xFFFF0000u},
        {"negative opacity", {{0, kRed}}, -1.0f, 0},
        {"NaN opacity", {{0, kRed}}, nan, 0},
        {"same colour everywhere", {{-inf, kRed}, {nan, kRed}, {inf, kRed}}, 1.0f, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> table = tableOf(c.stops, c.opacity);
        // ASSERT ends a case at its first wrong entry, and the streamed index names that entry.
        for (int i = 0; i < kGradientTableSize; ++i) ASSERT_EQ(table[i], c.every) << i;
    }
}

TEST(GradientTable, StopPositionsPlaceTheColours)
{
    // Red held up to 0.5, then a blend to blue over the second half.
    const std::vector<uint32_t> table = tableOf({{0.5f, kRed}, {1, kBlue}});
    // 510/1023 is below 0.5, so entry 510 still holds red; 600/1023 ≈ 0.59 lies inside the blend.
    EXPECT_EQ(table[0], 0xFFFF0000u);
    EXPECT_EQ(table[510], 0xFFFF0000u);
    EXPECT_NE(table[600], 0xFFFF0000u);
    EXPECT_EQ(table[1023], 0xFF0000FFu);
}

TEST(GradientTable, HostileStopPositionsStayPremultiplied)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinite, NaN, unsorted and coincident positions. Whatever order the stops come in, every
    // entry must stay premultiplied and the last entry must be the last stop's colour.
    const std::vector<std::vector<GradientStop>> lists = {
        {{-inf, kRed}, {inf, kBlue}},
        {{0, kRed}, {nan, kBlue}, {1, {128, 0, 255, 0}}},
        {{0.8f, kRed}, {0.2f, kBlue}, {0.5f, {10, 255, 255, 255}}},
        {{0.5f, kRed}, {0.5f, kBlue}},
    };
    for (const auto& stops : lists) {
        const std::vector<uint32_t> table = tableOf(stops);
        for (uint32_t p : table) ASSERT_TRUE(premultipliedValid(p)) << std::hex << p;
        EXPECT_EQ(table[1023], Color(stops.back().color).premultiplied());
    }
}

TEST(GradientSpread, MapsOutOfRangeIndices)
{
    struct Case {
        int32_t index;
        int32_t pad, repeat, reflect;
    };
    // Pad clamps to 0..1023, Repeat takes the index modulo 1024, and Reflect mirrors with a period
    // of 2048. So under Reflect 1024 maps to 1023, 2047 to 0 and −1 to 0, and the INT32 extremes
    // check that no step overflows.
    const Case cases[] = {
        {-1, 0, 1023, 0},       {0, 0, 0, 0},          {1023, 1023, 1023, 1023},
        {1024, 1023, 0, 1023},  {2047, 1023, 1023, 0}, {2048, 1023, 0, 0},
        {-1025, 0, 1023, 1023}, {INT32_MIN, 0, 0, 0},  {INT32_MAX, 1023, 1023, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applySpread(c.index, Spread::Pad), c.pad) << c.index;
        EXPECT_EQ(applySpread(c.index, Spread::Repeat), c.repeat) << c.index;
        EXPECT_EQ(applySpread(c.index, Spread::Reflect), c.reflect) << c.index;
    }
}

TEST(GradientCache, SharesTablesOfEqualStopsAndBuildsOthers)
{
    GradientTableCache& cache = gradientTableCache();
    // The cache is process-wide, so it is cleared first; that way the size check sees only this
    // test's tables.
    cache.clear();
    Gradient a;
    a.stops = {{0, kRed}, {1, kBlue}};
    Gradient b = a;
    b.matrix.translate(5, 5); // geometry and matrix do not matter
    Gradient c = a;
    // By the colour-sum key checked in a later test, c gets the same key as a, so a second entry
    // shows the cache also compares the stops themselves.
    c.stops[1].position = 0.9f;

    GradientTableRef ta = tableFor(a);
    // The very same table is returned, not an equal copy, since the refs compare equal.
    EXPECT_EQ(tableFor(b), ta);
    GradientTableRef tc = tableFor(c);
    EXPECT_NE(tc, ta);
    // The last entry is still blue, because the last stop's colour ends the table whatever its
    // position.
    EXPECT_EQ(tc->pixels[1023], 0xFF0000FFu);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(GradientCache, StaysBoundedAndEvictedTablesStayUsable)
{
    GradientTableCache& cache = gradientTableCache();
    cache.clear();
    Gradient g;
    g.stops = {{0, kRed}, {1, kBlue}};
    GradientTableRef held = tableFor(g);
    EXPECT_EQ(held->refCount(), 2); // the cache and this draw
    // Each gradient varies one stop's red byte and the other's blue byte by i, so they are all
    // distinct. They push the cache past its capacity, evicting older tables, including the one
    // held here.
    for (int i = 0; i < 200; ++i) {
        Gradient other;
        other.stops = {{0, {255, uint8_t(i), 0, 0}}, {1, {255, 0, uint8_t(i), 9}}};
        tableFor(other);
        ASSERT_LE(cache.size(), GradientTableCache::kCapacity);
    }
    // The pixels stay readable after eviction, because the ref held here keeps the table alive.
    EXPECT_EQ(held->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(held->pixels[1023], 0xFF0000FFu);
    EXPECT_EQ(held->refCount(), 1); // evicted: only this draw holds it
    // The lookup uses the same key and stops that tableFor used for g.
    EXPECT_FALSE(cache.find(gradientTableKey(g.stops, g.opacity), g.stops));
    // Clearing again leaves the shared cache empty for whatever runs next.
    cache.clear();
}

TEST(GradientCache, KeyOfAnOverbrightOpacityIsThatOfFullOpacity)
{
    const std::vector<GradientStop> stops = {{0, {255, 255, 255, 255}}, {0.5f, kRed}, {1, kBlue}, {1, kRed}};
    // An opacity above 1 is treated as 1, so the two keys match.
    EXPECT_EQ(gradientTableKey(stops, 1e30f), gradientTableKey(stops, 1.0f));
    // Only the first three stops count.
    EXPECT_EQ(gradientTableKey(stops, 1.0f), uint64_t(0xFFFFFFFFu) + 0xFFFF0000u + 0xFF0000FFu);
}

// Fetcher tests read a table whose entry i is i, so each fetched pixel is the
// table index the fetcher chose.
class GradientFetch : public ::testing::Test {
protected:
    GradientFetch()
    {
        for (int i = 0; i < kGradientTableSize; ++i) identity[i] = uint32_t(i);
        // The table points at the fixture's own array, so it stays valid for the fixture's
        // lifetime.
        data.table = identity;
    }

    // setupLinear runs on every call, so changes to the geometry or the inverse made between calls
    // take effect; the marker fill shows any pixel the fetcher skips.
    std::vector<uint32_t> linear(int32_t y, int32_t x, int32_t length)
    {
        data.setupLinear();
        std::vector<uint32_t> out(size_t(length), 0xDEADBEEFu);
        fetchLinearGradient(out.data(), data, y, x, length);
        return out;
    }

    std::vector<uint32_t> radial(int32_t y, int32_t x, int32_t length)
    {
        data.setupRadial();
        std::vector<uint32_t> out(size_t(length), 0xDEADBEEFu);
        fetchRadialGradient(out.data(), data, y, x, length);
        return out;
    }

    // Overwrites geometry from slot 0 for as many values as given, and later slots keep their old
    // values. Linear uses four values (start and end point); radial uses six (two points, the
    // radius and the focal radius).
    void setGeometry(std::initializer_list<float> values)
    {
        int i = 0;
        for (float v : values) data.geometry[i++] = v;
    }

    uint32_t identity[kGradientTableSize];
    GradientFetchData data;
};

TEST_F(GradientFetch, LinearRunCoversTheTableFromFirstToLastPixel)
{
    setGeometry({0, 0, 1024, 0});
    const std::vector<uint32_t> run = linear(7, 0, 1024);
    EXPECT_EQ(run[0], 0u);
    EXPECT_NEAR(int(run[512]), 512, 3);
    EXPECT_NEAR(int(run[1023]), 1023, 4);
    // Along the gradient, no pixel's index falls below that of its left neighbour.
    for (size_t i = 1; i < run.size(); ++i) ASSERT_GE(run[i], run[i - 1]) << i;
}

TEST_F(GradientFetch, LinearFollowsTheGradientDirection)
{
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        int32_t y, x;
        int expected;
    };
    // Pixels are sampled at their centres. For "reversed", pixel (0,0) stands at x 0.5, which is
    // 99.5 of 100 units from the start, so the index is 0.995 × 1023 ≈ 1018. In "before start
    // pads", x 10.5 lies ahead of the start at 50, so Pad holds index 0.
    const Case cases[] = {
        {"reversed", 100, 0, 0, 0, 0, 0, 1018},   // t = 99.5 / 100
        {"vertical top", 0, 0, 0, 100, 0, 50, 5}, // t = 0.5 / 100
        {"vertical bottom", 0, 0, 0, 100, 99, 3, 1018},
        {"diagonal", 0, 0, 100, 100, 25, 25, 261}, // t = 25.5 / 100 along the diagonal
        {"start equals end", 5, 5, 5, 5, 40, 40, 0},
        {"before start pads", 50, 0, 150, 0, 0, 10, 0},
        {"after end pads", 50, 0, 150, 0, 0, 400, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGeometry({c.x1, c.y1, c.x2, c.y2});
        EXPECT_NEAR(int(linear(c.y, c.x, 1)[0]), c.expected, 1);
    }
}

TEST_F(GradientFetch, LinearSpreadsRepeatAndReflect)
{
    setGeometry({0, 0, 1023, 0}); // one table index per pixel
    data.spread = Spread::Repeat;
    // The pixel lies past the end of the first 1023-pixel stretch. Repeat wraps back near the
    // table's start, while Reflect runs back down from 1023.
    const std::vector<uint32_t> repeated = linear(0, 1023 + 512, 1);
    EXPECT_NEAR(int(repeated[0]), 513, 1);
    data.spread = Spread::Reflect;
    const std::vector<uint32_t> reflected = linear(0, 1023 + 100, 1);
    EXPECT_NEAR(int(reflected[0]), 1023 - 101, 1);
}

TEST_F(GradientFetch, LinearRunsAgreeWithSinglePixelsFarFromTheOrigin)
{
    // Runs whose positions leave the fixed-point range, or start outside it
    // and end inside, take the same table phase as pixels fetched one by one.
    struct Case {
        float x2;
        int32_t x;
    };
    // With x2 = 0.4, each pixel steps about 1023 / 0.4 ≈ 2558 entries, so positions grow far
    // faster than the column.
    const Case cases[] = {{1023, 8000000}, {1023, -8000000}, {0.4f, -3300}};
    // Repeat maps every position into the table, however far out, so run and single-pixel phases
    // can be compared.
    data.spread = Spread::Repeat;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        setGeometry({0, 0, c.x2, 0});
        const std::vector<uint32_t> run = linear(0, c.x, 2048);
        // Every 97th pixel of the run is fetched again on its own as a one-pixel run from that
        // column.
        for (int32_t i = 0; i < 2048; i += 97) {
            const int single = int(linear(0, c.x + i, 1)[0]);
            const int diff = std::abs(int(run[size_t(i)]) - single);
            // Circular distance; fixed-point steps may drift by a few entries.
            EXPECT_LE(std::min(diff, kGradientTableSize - diff), 10) << i;
        }
    }
    // With one table step per pixel the phase is the pixel's column.
    setGeometry({0, 0, 1023, 0});
    // 8000000 = 7812 × 1024 + 512, so the expected phase is 512.
    EXPECT_NEAR(int(linear(0, 8000000, 1)[0]), 8000000 % 1024, 2);
}

TEST_F(GradientFetch, ProjectiveMatrixNearAffineMatchesAffine)
{
    setGeometry({0, 0, 200, 50});
    data.inverse.scale(0.5f, 2.0f);
    const std::vector<uint32_t> affine = linear(3, 10, 300);
    // A tiny m13 makes the matrix projective while barely moving any result, so the projective
    // path must agree with the affine one within 2 entries.
    data.inverse.m13 = 1e-12f;
    const std::vector<uint32_t> projective = linear(3, 10, 300);
    for (size_t i = 0; i < affine.size(); ++i) ASSERT_NEAR(int(affine[i]), int(projective[i]), 2) << i;

    // The same check for a concentric radial gradient of radius 40 with no focal radius, this time
    // made projective through m23.
    setGeometry({50, 50, 50, 50, 40, 0});
    data.inverse = Matrix();
    const std::vector<uint32_t> radialAffine = radial(60, 0, 100);
    data.inverse.m23 = 1e-12f;
    const std::vector<uint32_t> radialProjective = radial(60, 0, 100);
    for (size_t i = 0; i < radialAffine.size(); ++i)
        ASSERT_NEAR(int(radialAffine[i]), int(radialProjective[i]), 2) << i;
}

TEST_F(GradientFetch, RadialIndexGrowsWithDistanceFromTheCentre)
{
    // Centre and focus at (50, 50), radius 50: index = distance / 50 × 1023.
    setGeometry({50, 50, 50, 50, 50, 0});
    const std::vector<uint32_t> row = radial(50, 0, 130);
    auto expectedAt = [](int x) {
        const double d = std::hypot(x + 0.5 - 50, 0.5);
        return std::min(1023, int(d / 50 * 1023 + 0.5));
    };
    // The centre pixel is sampled at (50.5, 50.5), about 0.71 from the centre, giving 0.71 / 50 ×
    // 1023 ≈ 14.5. Column 129 lies past the radius, and expectedAt clamps it to 1023 as Pad does.
    EXPECT_LE(row[50], 15u); // the centre
    for (int x : {0, 20, 49, 51, 75, 99, 100, 129}) EXPECT_NEAR(int(row[size_t(x)]), expectedAt(x), 2) << x;
}

TEST_F(GradientFetch, RadialWithFocalRadiusStartsAtTheFocalCircle)
{
    // Focal radius 10, centre radius 50, concentric: index =
    // (distance − 10) / 40 × 1023; inside the focal circle it pads to 0.
    setGeometry({50, 50, 50, 50, 50, 10});
    const std::vector<uint32_t> row = radial(50, 0, 100);
    // Column 45 lies about 4.53 from the centre, inside the focal circle, so it pads to 0 as the
    // centre does.
    EXPECT_EQ(row[50], 0u);
    EXPECT_EQ(row[45], 0u);
    for (int x : {80, 95, 99}) {
        const double d = std::hypot(x + 0.5 - 50, 0.5);
        EXPECT_NEAR(int(row[size_t(x)]), int((d - 10) / 40 * 1023 + 0.5), 3) << x;
    }
}

TEST_F(GradientFetch, RadialWithoutExtentDrawsNothing)
{
    setGeometry({30, 30, 30, 30, 20, 20}); // equal radii, same centre: a = 0
    for (uint32_t v : radial(30, 0, 64)) ASSERT_EQ(v, 0u);
}

TEST_F(GradientFetch, HostileCoordinatesStayInsideTheTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Under every spread, each value replaces in turn one of the nine inverse entries or one of
    // the six geometry values. Whatever comes out, each index must stay below 1024 so no read
    // leaves the table.
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, 1e-30f};
    for (Spread spread : {Spread::Pad, Spread::Repeat, Spread::Reflect}) {
        data.spread = spread;
        for (float v : values) {
            for (int slot = 0; slot < 9; ++slot) {
                // Geometry and matrix are reset on each pass, so only one entry is hostile at a
                // time.
                setGeometry({0, 0, 100, 10, 40, 3});
                data.inverse = Matrix();
                float* entries[] = {&data.inverse.m11, &data.inverse.m12, &data.inverse.m13,
                                    &data.inverse.m21, &data.inverse.m22, &data.inverse.m23,
                                    &data.inverse.m31, &data.inverse.m32, &data.inverse.m33};
                *entries[slot] = v;
                // The INT16 extremes as starting row and column add large positions on top of the
                // hostile entry.
                for (uint32_t p : linear(INT16_MAX, INT16_MIN, 40)) ASSERT_LT(p, 1024u);
                for (uint32_t p : radial(-5, 5, 40)) ASSERT_LT(p, 1024u);
            }
            for (int g = 0; g < 6; ++g) {
                setGeometry({10, 10, 20, 20, 30, 2});
                data.inverse = Matrix();
                data.geometry[g] = v;
                for (uint32_t p : linear(3, 3, 40)) ASSERT_LT(p, 1024u);
                for (uint32_t p : radial(3, 3, 40)) ASSERT_LT(p, 1024u);
            }
        }
    }
}

// Random geometry, transforms, spreads, tables and runs through the scalar
// and the vectorised fetchers: every byte must agree. The table holds random
// non-zero pixels, so a lane left transparent where the reference draws
// shows.
TEST(GradientFetchSets, VectorisedFetchesMatchTheReferenceByteForByte)
{
    // A null fetcher set means this target has no SSE2, so the test is skipped rather than failed.
    const GradientFetchers* sse2 = sse2GradientFetchers();
    if (!sse2) GTEST_SKIP() << "no SSE2 on this target";
    const GradientFetchers& reference = scalarGradientFetchers();
    // A fixed seed makes every round reproducible, so a failing round number can be run again.
    std::mt19937 random(20261216);
    std::vector<uint32_t> table(kGradientTableSize);
    for (uint32_t& p : table) p = random() | 0x01000000u;
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f), radius(0.0f, 300.0f), factor(-4.0f, 4.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float hostile[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, 1e-30f, 0.0f};
    for (int round = 0; round < 3000; ++round) {
        GradientFetchData data;
        data.table = table.data();
        // Cycles the spread through its three values, round by round.
        data.spread = Spread(round % 3);
        for (int i = 0; i < 4; ++i) data.geometry[i] = coordinate(random);
        data.geometry[4] = radius(random);
        // A focal radius of zero (the usual focus inside the circle) and
        // wider ones (extended: some pixels have no colour).
        data.geometry[5] = round % 4 == 0 ? radius(random) : 0.0f;
        // Concentric circles with a focus at the centre, and foci outside.
        if (round % 5 == 0) {
            // Copying the first point onto the second gives the two circles one centre.
            data.geometry[2] = data.geometry[0];
            data.geometry[3] = data.geometry[1];
        }
        data.inverse.m11 = factor(random);
        data.inverse.m12 = factor(random);
        data.inverse.m21 = factor(random);
        data.inverse.m22 = factor(random);
        data.inverse.m31 = coordinate(random);
        data.inverse.m32 = coordinate(random);
        // Small steps (long runs through one table stretch), and hostile
        // entries or geometry now and then.
        if (round % 7 == 0) {
            data.inverse.m11 *= 0.01f;
            data.inverse.m12 *= 0.01f;
        }
        // Every 11th round puts a hostile value in m11, and every 13th round puts one in a random
        // geometry slot.
        if (round % 11 == 0) data.inverse.m11 = hostile[random() % 8];
        if (round % 13 == 0) data.geometry[random() % 6] = hostile[random() % 8];
        // Both setups run, so the same data serves both the linear and the radial fetch.
        data.setupLinear();
        data.setupRadial();
        const int32_t x = int32_t(random() % 2000) - 1000, y = int32_t(random() % 2000) - 1000;
        // Lengths run from 0 to 149 pixels.
        const int32_t length = int32_t(random() % 150); // past the vector blocks and their remainders
        const struct {
            const char* name;
            GradientFetchFunction scalar, vectorised;
        } kinds[] = {{"linear", reference.linear, sse2->linear}, {"radial", reference.radial, sse2->radial}};
        for (const auto& kind : kinds) {
            // One pixel longer than the run and filled with a marker, so a write past the run
            // shows up as a mismatch.
            std::vector<uint32_t> expected(size_t(length) + 1, 0xDEADBEEFu), actual = expected;
            kind.scalar(expected.data(), data, y, x, length);
            kind.vectorised(actual.data(), data, y, x, length);
            ASSERT_EQ(actual, expected) << kind.name << " round " << round << ", " << length << " pixels from " << x
                                        << "," << y << " spread " << int(data.spread);
        }
    }
}

} // namespace
} // namespace brix
