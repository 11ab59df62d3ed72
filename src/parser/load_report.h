// What loading one document met: the first reason it was refused, where in
// the text, and the limits that refused it or left parts of it out.
//
// Loads fill a report only when given one; the module's own loads pass none
// and stay silent. Fixed-size text, so filling a report never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brix {

// The limits a load can run into. Some refuse the document, others leave
// items out of an animation that still loads.
enum class LoadLimit : uint32_t {
    TextLength = 1u << 0,       // the JSON text is longer than the reader takes
    InflatedDocument = 1u << 1, // a gzip document unpacks beyond its bound
    ArchiveEntry = 1u << 2,     // an archive entry could not be unpacked within its bound
    ScriptLength = 1u << 3,     // scripts over the length bound were dropped
    ScriptCount = 1u << 4,      // scripts beyond the count bound were dropped
    GroupDepth = 1u << 5,       // groups nested too deep were not read
    ImageBytes = 1u << 6,       // images beyond the decoded-bytes budget stay empty
    LayerBudget = 1u << 7,      // layers beyond the render tree's budget or nesting were left out
    MaskBudget = 1u << 8,       // masks beyond the render tree's budget were left out
    ContentBudget = 1u << 9,    // shape items or repeater copies beyond the content budget were left out
    ValueBudget = 1u << 10,     // the text holds more values than the reader's budget
    NestingDepth = 1u << 11,    // the text nests containers deeper than the reader takes
    ModelBudget = 1u << 12,     // the document's records outgrew the model's budget
};

constexpr uint32_t kLoadLimitCount = 13;

// A short description of one limit and what it did.
const char* describeLimit(LoadLimit limit);

struct LoadReport {
    // The first reason the document was refused; empty while it was not.
    char reason[128] = {};
    // The JSON path of the value being read when it was refused, e.g.
    // "layers[3].ks.p.k[2]"; empty when the refusal is not about a value.
    char path[192] = {};
    // The byte of the text the refusal points at: where the text breaks for
    // grammar errors; for values, the value itself when it is a string, else
    // the last key read before it. -1 when unknown.
    int64_t byteOffset = -1;
    // LoadLimit bits of the limits met.
    uint32_t limits = 0;

    bool refused() const { return reason[0] != '\0'; }
    // Keeps the first reason only: later failures follow from it.
    void refuse(const char* why);
    void hit(LoadLimit limit) { limits |= uint32_t(limit); }
    bool hasHit(LoadLimit limit) const { return (limits & uint32_t(limit)) != 0; }
};

} // namespace brix
