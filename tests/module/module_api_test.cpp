// The operation table as a host sees it: request checks, load, render and
// destroy, including the inputs a careless or hostile host can pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brix.h"
#include "module/animation.h"
#include "module/module.h"
#include "support/module_probe.h"

namespace brix {
namespace {

// Two distinct addresses for requests to carry. Only their identity is compared.
int hostA, hostB;

// Requests the table as version 1 with hostA on each call, so the host cell holds hostA after
// every use.
const ModuleApi& api()
{
    // Version first, then the host pointer.
    const ModuleRequest request = {1, &hostA};
    const ModuleApi* table = getApi(&request);
    EXPECT_NE(table, nullptr);
    return *table;
}

// Splices header fields between the version and an empty layer list. The caller's text must not
// end with a comma.
std::string document(const char* header) { return std::string("{\"v\":\"5.7.0\",") + header + ",\"layers\":[]}"; }

// The outputs of a load, preset to values a load never writes.
struct LoadOutputs {
    // Values a load never writes. They stay in place exactly when a call left its outputs alone.
    uint32_t width = 0xAAAAAAAA, height = 0xAAAAAAAA, totalFrames = 0xAAAAAAAA;
    double frameRate = -7.5;
    bool untouched() const
    {
        return width == 0xAAAAAAAA && height == 0xAAAAAAAA && totalFrames == 0xAAAAAAAA && frameRate == -7.5;
    }
};

// Reaches the animation behind an opaque handle to inspect renderer state. It is valid only for
// handles this module returned.
Animation& animationOf(void* handle) { return static_cast<AnimationHandle*>(handle)->animation; }

// Marks memory a render must leave untouched.
constexpr uint32_t kSentinel = 0xDEADBEEF;

TEST(ModuleRequest, RejectsMalformedRequestsWithoutTouchingTheHostCell)
{
    // Runs first so the module is initialised and hostA is the recorded host.
    api(); // the module is initialised and the host cell holds hostA
    // Versions 0, 2 and -1 and a null host are each refused.
    const ModuleRequest bad[] = {{0, &hostB}, {2, &hostB}, {-1, &hostB}, {1, nullptr}};
    for (const ModuleRequest& request : bad) {
        EXPECT_EQ(getApi(&request), nullptr) << "version " << request.version;
        // A refused request leaves the recorded host as it was.
        EXPECT_EQ(module_probe::lastHostPointer(), &hostA);
    }
    EXPECT_EQ(getApi(nullptr), nullptr);
    // Initialisation stays at one however many requests, refused or not, have come before.
    EXPECT_EQ(module_probe::initialisationCount(), 1);
}

TEST(ModuleRequest, EveryAcceptedRequestGetsTheSameTableAndInitialisesOnce)
{
    const ModuleRequest first = {1, &hostA}, second = {1, &hostB};
    const ModuleApi* a = getApi(&first);
    const ModuleApi* b = getApi(&second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Each accepted request records its host, so the latest one, hostB, wins.
    EXPECT_EQ(module_probe::lastHostPointer(), &hostB);
    EXPECT_EQ(module_probe::initialisationCount(), 1);
    // The table reports version 1 and carries all five operations.
    EXPECT_EQ(a->version, 1);
    EXPECT_NE(a->load, nullptr);
    EXPECT_NE(a->render, nullptr);
    EXPECT_NE(a->destroy, nullptr);
    EXPECT_NE(a->loadData, nullptr);
    EXPECT_NE(a->loadAnimation, nullptr);
}

TEST(ModuleLoad, ReportsSizeFramesAndRate)
{
    LoadOutputs out;
    void* handle = api().load(document("\"w\":100,\"h\":50,\"ip\":0,\"op\":60,\"fr\":30").c_str(), &out.width,
                              &out.height, &out.totalFrames, &out.frameRate);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(out.width, 100u);
    EXPECT_EQ(out.height, 50u);
    // Frames count both ends: op 60 - ip 0 + 1 = 61.
    EXPECT_EQ(out.totalFrames, 61u);
    EXPECT_EQ(out.frameRate, 30.0);
    api().destroy(handle);
}

TEST(ModuleLoad, FailuresReturnNullAndLeaveTheOutputsAlone)
{
    const std::string empty;
    const std::string notJson = "this is not a document";
    const std::string noLayers = "{\"v\":\"5.7.0\",\"w\":10,\"h\":10}";
    // Starts with the ZIP signature, so it is read as an archive and fails there rather than as
    // JSON.
    const std::string zipSignature = "PK\x03\x04 not really an archive";
    // Each bad text goes through both entry points. load reads up to the NUL, loadData reads
    // exactly size bytes.
    for (const std::string* text : {&empty, &notJson, &noLayers, &zipSignature}) {
        LoadOutputs out;
        EXPECT_EQ(api().load(text->c_str(), &out.width, &out.height, &out.totalFrames, &out.frameRate), nullptr)
            << *text;
        EXPECT_TRUE(out.untouched()) << *text;
        LoadOutputs outData;
        EXPECT_EQ(api().loadData(text->data(), uint32_t(text->size()), &outData.width, &outData.height,
                                 &outData.totalFrames, &outData.frameRate),
                  nullptr)
            << *text;
        EXPECT_TRUE(outData.untouched()) << *text;
    }
    LoadOutputs out;
    // A null text is refused.
    EXPECT_EQ(api().load(nullptr, &out.width, &out.height, &out.totalFrames, &out.frameRate), nullptr);
    const std::string valid = document("\"w\":1,\"h\":1");
    // A null buffer is refused despite its length.
    EXPECT_EQ(api().loadData(nullptr, 10, &out.width, &out.height, &out.totalFrames, &out.frameRate), nullptr);
    // A zero length is refused even with a valid pointer.
    EXPECT_EQ(api().loadData(valid.data(), 0, &out.width, &out.height, &out.totalFrames, &out.frameRate), nullptr);
    // The three refusals above share one set of outputs, and none of them wrote to it.
    EXPECT_TRUE(out.untouched());
}

TEST(ModuleLoad, NullOutputPointersAreSkipped)
{
    const std::string text = document("\"w\":8,\"h\":8,\"ip\":0,\"op\":5");
    // Both loads succeed with every output pointer null.
    void* viaLoad = api().load(text.c_str(), nullptr, nullptr, nullptr, nullptr);
    void* viaData = api().loadData(text.data(), uint32_t(text.size()), nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(viaLoad, nullptr);
    EXPECT_NE(viaData, nullptr);
    api().destroy(viaLoad);
    api().destroy(viaData);
}

TEST(ModuleLoad, LoadDataReadsExactlyTheGivenLength)
{
    // The bytes after the length are not part of the document.
    const std::string text = document("\"w\":4,\"h\":3") + "trailing garbage";
    // The length ends at the document's closing brace, so the trailing text lies outside what is
    // read.
    const uint32_t length = uint32_t(text.size() - std::strlen("trailing garbage"));
    LoadOutputs out;
    void* handle = api().loadData(text.data(), length, &out.width, &out.height, &out.totalFrames, &out.frameRate);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(out.width, 4u);
    EXPECT_EQ(out.height, 3u);
    api().destroy(handle);
    // Given the full length, the garbage follows the JSON and the load fails.
    EXPECT_EQ(api().loadData(text.data(), uint32_t(text.size()), nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(ModuleLoad, FrameCountOfTheWidestRangeSaturates)
{
    LoadOutputs out;
    // op - ip + 1 = 2^32, one past what uint32 holds.
    void* handle = api().load(document("\"w\":1,\"h\":1,\"ip\":-2147483648,\"op\":2147483647").c_str(), &out.width,
                              &out.height, &out.totalFrames, &out.frameRate);
    ASSERT_NE(handle, nullptr);
    // The count saturates at 0xFFFFFFFF instead of wrapping to 0.
    EXPECT_EQ(out.totalFrames, 0xFFFFFFFFu);
    // The last frame is still reachable from the largest frame number.
    std::vector<uint32_t> pixels(4, kSentinel);
    // The largest frame number clamps to op.
    api().render(handle, 0xFFFFFFFFu, pixels.data(), 2, 2, 8);
    EXPECT_EQ(animationOf(handle).renderer().currentFrame(), 2147483647);
    api().destroy(handle);
}

TEST(ModuleLoad, HugeFrameNumbersInTheDocumentAreDefined)
{
    // Out-of-range doubles must not reach an integer conversion unchecked.
    for (const char* header : {"\"ip\":1e300,\"op\":1e300", "\"ip\":-1e300,\"op\":1e300", "\"ip\":0,\"op\":1e300"}) {
        LoadOutputs out;
        // 1e300 does not fit an integer frame. Either the load fails or the animation renders
        // something defined.
        void* handle = api().load(document(header).c_str(), &out.width, &out.height, &out.totalFrames, &out.frameRate);
        if (handle) {
            std::vector<uint32_t> pixels(4, kSentinel);
            api().render(handle, 12345, pixels.data(), 2, 2, 8);
            api().render(handle, 0xFFFFFFFFu, pixels.data(), 2, 2, 8);
            // The document has no layers, so a defined render leaves the cleared value 0.
            EXPECT_EQ(pixels[0], 0u) << header;
        } else {
            // A refused load must not have written its outputs.
            EXPECT_TRUE(out.untouched()) << header;
        }
        // destroy also receives null when the load failed.
        api().destroy(handle);
    }
}

TEST(ModuleRender, ClearsTheWholeBuffer)
{
    void* handle =
        api().load(document("\"w\":100,\"h\":50,\"ip\":0,\"op\":60").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    // A buffer with padding at the end of every row: 7 pixels in 9-pixel rows.
    // The padding belongs to the caller (a view into a wider image) and the
    // memory ends right after the last row's pixels: neither is touched.
    std::vector<uint32_t> pixels(9 * 4 + 7, kSentinel);
    // Rows are 36 bytes, 9 pixels, of which 7 are drawn.
    api().render(handle, 0, pixels.data(), 7, 5, 9 * 4);
    // 43 pixels: four full rows of 9, then a last row of only its 7 pixels. The bound check stops
    // before padding that does not exist.
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 9 && y * 9 + x < pixels.size(); ++x)
            EXPECT_EQ(pixels[y * 9 + x], x < 7 ? 0u : kSentinel) << x << "," << y;
    api().destroy(handle);
}

TEST(ModuleRender, UnusableBuffersAreNotTouched)
{
    void* handle = api().load(document("\"w\":10,\"h\":10").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    struct Case {
        const char* what;
        bool nullBuffer;
        uint32_t width, height, bytesPerLine;
        // Bytes added to the vector's aligned start to make the buffer misaligned.
        size_t byteOffset; // of the buffer from an aligned address
    };
    // Each case must be refused before a single pixel is written. 0x40000001 wide at 4 bytes is
    // 0x100000004, which truncated to 32 bits is 4 and equals the stated stride.
    const Case cases[] = {
        {"null buffer", true, 4, 4, 16, 0},
        {"zero width", false, 0, 4, 16, 0},
        {"zero height", false, 4, 0, 16, 0},
        {"rows shorter than their pixels", false, 4, 4, 15, 0},
        {"row length overflowing 32 bits", false, 0x40000001u, 1, 4, 0},
        // Long enough, but rows would start between pixels.
        {"stride not a multiple of four", false, 3, 4, 13, 0},
        {"stride two bytes past the pixels", false, 2, 2, 10, 0},
        {"misaligned buffer", false, 2, 2, 8, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(16, kSentinel);
        // Shifts the start by byteOffset bytes, so a pointer 1 byte in is not 4-byte aligned.
        auto* start = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels.data()) + c.byteOffset);
        api().render(handle, 0, c.nullBuffer ? nullptr : start, c.width, c.height, c.bytesPerLine);
        for (uint32_t p : pixels) ASSERT_EQ(p, kSentinel) << c.what;
        // No frame is prepared either, so the refusal comes before any rendering.
        EXPECT_FALSE(animationOf(handle).renderer().hasFrame()) << c.what;
    }
    api().destroy(handle);
}

TEST(ModuleRender, NullHandlesAreIgnored)
{
    std::vector<uint32_t> pixels(4, kSentinel);
    // A null handle is ignored without touching the buffer.
    api().render(nullptr, 0, pixels.data(), 2, 2, 8);
    // destroy accepts null too.
    api().destroy(nullptr);
    for (uint32_t p : pixels) EXPECT_EQ(p, kSentinel);
}

TEST(RenderGuard, TurnsASecondEntryAwayUntilTheFirstLeaves)
{
    RenderGuard guard;
    // The first entry succeeds. A second is refused until leave is called.
    ASSERT_TRUE(guard.tryEnter());
    EXPECT_FALSE(guard.tryEnter());
    guard.leave();
    EXPECT_TRUE(guard.tryEnter());
    guard.leave();
}

TEST(ModuleRender, EachRenderReleasesTheGuardForTheNext)
{
    void* handle = api().load(document("\"w\":10,\"h\":10").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    std::vector<uint32_t> pixels(16, kSentinel);
    api().render(handle, 0, pixels.data(), 4, 4, 16);
    // The empty composition renders as fully cleared pixels.
    for (uint32_t p : pixels) ASSERT_EQ(p, 0u);
    // The guard is released after a render, so the next one runs too.
    std::fill(pixels.begin(), pixels.end(), kSentinel);
    // A second render on the same handle runs only if the first released the guard. The pixel
    // going back from the sentinel to 0 proves it did.
    api().render(handle, 1, pixels.data(), 4, 4, 16);
    EXPECT_EQ(pixels[0], 0u);
    api().destroy(handle);
}

TEST(ModuleRender, MapsFrameNumbersIntoTheCompositionRange)
{
    struct Case {
        const char* header;
        uint32_t frameNumber;
        int32_t expected;
    };
    // The frame number counts from ip and is clamped to [ip, op]. With ip -10, frame 10 maps to 0
    // and 4294967295 clamps to 10. In the last row, ip plus the number would overflow 32 bits, yet
    // the result is still op.
    const Case cases[] = {
        {"\"ip\":0,\"op\":60", 0, 0},
        {"\"ip\":0,\"op\":60", 60, 60},
        {"\"ip\":0,\"op\":60", 1000, 60},
        {"\"ip\":-10,\"op\":10", 0, -10},
        {"\"ip\":-10,\"op\":10", 10, 0},
        {"\"ip\":-10,\"op\":10", 20, 10},
        {"\"ip\":-10,\"op\":10", 4294967295u, 10},
        {"\"ip\":-1,\"op\":5", 0, -1},
        {"\"ip\":2147483000,\"op\":2147483647", 4294967295u, 2147483647},
    };
    for (const Case& c : cases) {
        const std::string text = document((std::string("\"w\":10,\"h\":10,") + c.header).c_str());
        void* handle = api().load(text.c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(handle, nullptr) << c.header;
        std::vector<uint32_t> pixels(4);
        api().render(handle, c.frameNumber, pixels.data(), 2, 2, 8);
        // Even an out-of-range frame number prepares a frame.
        EXPECT_TRUE(animationOf(handle).renderer().hasFrame()) << c.header;
        EXPECT_EQ(animationOf(handle).renderer().currentFrame(), c.expected) << c.header << " #" << c.frameNumber;
        api().destroy(handle);
    }
}

TEST(ModuleRender, FitsIntoAtMostTheDrawableExtentAndClearsTheRest)
{
    void* handle = api().load(document("\"w\":100,\"h\":1").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    // Far wider than kMaxDrawExtent.
    const uint32_t width = 40000;
    std::vector<uint32_t> pixels(width, kSentinel);
    api().render(handle, 0, pixels.data(), width, 1, width * 4);
    // Every pixel of the row is cleared, including those beyond the drawable extent.
    for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(pixels[x], 0u) << x;
    const CompositionItem& renderer = animationOf(handle).renderer();
    // The viewport is limited to kMaxDrawExtent pixels across.
    EXPECT_EQ(renderer.viewport(), (Size{int32_t(kMaxDrawExtent), 1}));
    // The composition's far corner, mapped by the fit, must land inside that extent.
    const PointF farCorner = renderer.fitMatrix().map(PointF{100, 1});
    EXPECT_LE(farCorner.x, float(kMaxDrawExtent));
    api().destroy(handle);
}

TEST(ModuleRender, ACompositionWithoutSizeOnlyClears)
{
    // No w or h, so the composition has no size.
    void* handle = api().load(document("\"ip\":0,\"op\":10").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    std::vector<uint32_t> pixels(16, kSentinel);
    api().render(handle, 3, pixels.data(), 4, 4, 16);
    // Render only clears the buffer.
    for (uint32_t p : pixels) ASSERT_EQ(p, 0u);
    // Without a size there is nothing to fit into the viewport.
    EXPECT_FALSE(animationOf(handle).renderer().fits());
    api().destroy(handle);
}

} // namespace
} // namespace brix
