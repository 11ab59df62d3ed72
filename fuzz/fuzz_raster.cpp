// Builds a path, a stroke style and a dash pattern from the input bytes and
// runs them through the dasher, the path measure, the stroker and the
// scanline rasteriser with both fill rules.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/rasteriser.h"
#include "vector/dasher.h"
#include "vector/matrix.h"
#include "vector/path.h"
#include "vector/path_measure.h"

namespace {

// Reads the input as a stream of values; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size;

    uint8_t byte()
    {
        if (!size) return 0;
        --size;
        return *data++;
    }
    float number()
    {
        float v = 0;
        if (size >= 4) {
            std::memcpy(&v, data, 4);
            data += 4;
            size -= 4;
        }
        return v;
    }
    // Mostly ordinary coordinates, sometimes any float at all.
    float coordinate()
    {
        const uint8_t kind = byte();
        if (kind < 200) return float(int(byte()) * 4 - 256) + byte() / 64.0f;
        return number();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace brix;
    Input in{data, size};

    Path path;
    const int commands = in.byte() * 4;
    for (int i = 0; i < commands && in.size; ++i) {
        switch (in.byte() % 6) {
        case 0: path.moveTo(in.coordinate(), in.coordinate()); break;
        case 1:
        case 2: path.lineTo(in.coordinate(), in.coordinate()); break;
        case 3: {
            PointF c1(in.coordinate(), in.coordinate()), c2(in.coordinate(), in.coordinate());
            path.cubicTo(c1, c2, PointF(in.coordinate(), in.coordinate()));
            break;
        }
        case 4: path.close(); break;
        default: {
            Matrix m;
            m.translate(in.coordinate(), in.coordinate()).rotate(in.coordinate()).scale(in.number(), in.number());
            path.transform(m);
            break;
        }
        }
    }

    float pattern[6];
    const size_t dashes = in.byte() % 7;
    for (size_t i = 0; i < dashes; ++i) pattern[i] = (in.byte() & 1) ? in.number() : in.byte() / 8.0f;
    Path dashed = dashes ? Dasher(pattern, dashes).dashed(path) : path;

    PathMeasure measure;
    measure.start = in.byte() / 255.0f;
    measure.end = (in.byte() & 1) ? in.number() : in.byte() / 255.0f;
    Path trimmed = measure.trim(dashed);

    const Rect clip(0, 0, 96, 96);
    Rasteriser filler;
    filler.fill(trimmed, (in.byte() & 1) ? FillRule::Winding : FillRule::EvenOdd, clip);
    (void)filler.result().boundingBox();

    Rasteriser stroker;
    const uint8_t style = in.byte();
    const float width = (style & 0x80) ? in.number() : in.byte() / 4.0f;
    const float miter = (style & 0x40) ? in.number() : 4.0f;
    stroker.stroke(trimmed, CapStyle(style % 3), JoinStyle((style / 3) % 3), width, miter, clip);
    (void)stroker.result().boundingBox();
    return 0;
}
