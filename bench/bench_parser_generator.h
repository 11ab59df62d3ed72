// A generated Lottie-like document for the parser benchmarks.
#pragma once

#include <cstdio>
#include <string>

namespace brix::bench {

// Layers with keyframed properties, shapes with paths: the mix of keys, short
// strings, integers and fractional numbers a real document has.
inline std::string generateDocument(size_t targetBytes)
{
    // The fixed header fields come first, then layers are added until the target size is reached.
    std::string s = R"({"v":"5.7.4","fr":30,"ip":0,"op":120,"w":512,"h":512,"layers":[)";
    char buf[256];
    // The size is checked only before each layer, so the text exceeds targetBytes by up to one
    // layer; a target of 0 adds no layer and gives an empty "layers" array.
    for (int layer = 0; s.size() < targetBytes; ++layer) {
        // A comma goes before every layer except the first.
        if (layer) s += ',';
        std::snprintf(buf, sizeof buf,
                      R"({"ddd":0,"ind":%d,"ty":4,"nm":"Layer %d","sr":1,"ks":{"o":{"a":0,"k":100},)"
                      R"("p":{"a":1,"k":[)",
                      layer, layer);
        s += buf;
        for (int k = 0; k < 8; ++k) {
            if (k) s += ',';
            std::snprintf(buf, sizeof buf,
                          R"({"i":{"x":0.833,"y":0.833},"o":{"x":0.167,"y":0.167},"t":%d,)"
                          R"("s":[%.3f,%.3f,0],"to":[1.5,-2.25,0],"ti":[-1.5,2.25,0]})",
                          k * 15, 100.0 + k * 3.125, 250.5 - k * 1.75);
            s += buf;
        }
        s += R"(]},"r":{"a":1,"k":[{"i":{"x":[0.4],"y":[1]},"o":{"x":[0.6],"y":[0]},"t":0,"s":[0]},)"
             R"({"t":60,"s":[360]}]}},"shapes":[{"ty":"gr","it":[{"ty":"sh","ks":{"a":0,"k":{)";
        // Three arrays of 12 points each; the key's character code shifts the x values, so for "i"
        // (code 105) point 1 is [1.55,-0.25].
        for (const char* key : {"i", "o", "v"}) {
            s += '"';
            s += key;
            s += "\":[";
            for (int v = 0; v < 12; ++v) {
                std::snprintf(buf, sizeof buf, "%s[%.2f,%.2f]", v ? "," : "", v * 0.5 + key[0] * 0.01, -v * 0.25);
                s += buf;
            }
            // Each array is followed by a comma, and "c":true after the last one closes the shape.
            s += "],";
        }
        s += R"("c":true}}},{"ty":"fl","c":{"a":0,"k":[1,0.5,0,1]},"o":{"a":0,"k":100}},)"
             R"({"ty":"st","c":{"a":0,"k":[0,0,0,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":2},"lc":2,"lj":2},)"
             R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
             R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}],"ip":0,"op":120,"st":0,"bm":0})";
    }
    // Closes the layers array and the root object.
    s += "]}";
    return s;
}

} // namespace brix::bench
