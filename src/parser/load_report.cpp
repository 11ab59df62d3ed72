/*
 * Describes load limits in words and records why a document was refused. describeLimit maps each
 * LoadLimit to a fixed message. refuse keeps the first non-empty reason, cut to fit the 128-byte
 * buffer, with control characters replaced.
 */
#include "parser/load_report.h"

#include <cstdio>

namespace brix {

const char* describeLimit(LoadLimit limit)
{
    // Without the figures: the bounds live with the code that enforces them.
    switch (limit) {
    case LoadLimit::TextLength: return "document text longer than the reader's bound: refused";
    case LoadLimit::InflatedDocument: return "gzip document unpacking beyond its bound: refused";
    case LoadLimit::ArchiveEntry: return "archive entry not unpacked (damaged, or beyond the entry or archive bound)";
    case LoadLimit::ScriptLength: return "expressions over the length bound: dropped";
    case LoadLimit::ScriptCount: return "expressions beyond the count bound: dropped";
    case LoadLimit::GroupDepth: return "shape groups nested beyond the depth bound: not read";
    case LoadLimit::ImageBytes: return "images beyond the decoded-bytes budget: left empty";
    case LoadLimit::LayerBudget: return "layers beyond the render tree's layer budget or nesting depth: left out";
    case LoadLimit::MaskBudget: return "masks beyond the render tree's mask budget: left out";
    case LoadLimit::ContentBudget: return "shape items or repeater copies beyond the content budget: left out";
    case LoadLimit::ValueBudget: return "document text holding more values than the reader's budget: refused";
    case LoadLimit::NestingDepth: return "document text nesting deeper than the reader's bound: refused";
    case LoadLimit::ModelBudget: return "document building more records than the model's budget: refused";
    }
    // Reached only for a value that names no single limit, such as two bits joined and cast to
    // LoadLimit.
    return "unknown limit";
}

void LoadReport::refuse(const char* why)
{
    // Null and empty reasons are ignored, so refused() stays false for them.
    if (refused() || !why || !why[0]) return;
    // snprintf cuts longer reasons to 127 characters plus the terminator.
    std::snprintf(reason, sizeof reason, "%s", why);
    // Names taken from the input (archive entries) reach a terminal.
    for (char& c : reason)
        if (c != '\0' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)) c = '?';
}

} // namespace brix
