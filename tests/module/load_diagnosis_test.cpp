// The load report: why a document is refused and where, and which limits a
// load met, as the brix command shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "module/load_diagnosis.h"
#include "parser/document_parser.h"
#include "parser/json_reader.h"
#include "support/document_builder.h"
#include "support/zip_builder.h"

namespace brix {
namespace {

using testing::document;
using testing::shapeLayer;

// Passes the bytes and their size to diagnoseLoad along with the animation id. Only the unknown-id
// test passes an id other than the default.
LoadReport diagnose(const std::string& bytes, const char* animationId = "")
{
    return diagnoseLoad(bytes.data(), bytes.size(), animationId);
}

// Builds the archive bytes from name and content pairs.
std::string archive(const testing::ZipEntries& entries) { return testing::zipArchive(entries); }

// One shape layer holding a 10x10 rectangle at the origin. It loads cleanly, and the truncation
// fixtures are cut from it.
const std::string kValid = document(shapeLayer(R"({"ty":"rc","s":{"a":0,"k":[10,10]},"p":{"a":0,"k":[0,0]}})"));

// One refused document: its name becomes the test name, and its reason, path and offset are what
// the report must hold.
struct Refusal {
    const char* name;
    std::string bytes;
    const char* reason; // a fragment of the reason
    const char* path;   // the JSON path, "" when the refusal is not about a value
    int64_t byteOffset; // where the text breaks, or the value refused starts; -1 for none
};

// Parameterised over the rows instantiated below.
class LoadRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(LoadRefusal, NamesTheReasonAndWhereItLies)
{
    const Refusal& c = GetParam();
    // The default id is used, so refusals here come from the bytes alone.
    const LoadReport report = diagnose(c.bytes);
    EXPECT_TRUE(report.refused());
    // The reason need only contain the fragment. The path and offset must match exactly.
    EXPECT_NE(std::string(report.reason).find(c.reason), std::string::npos) << report.reason;
    EXPECT_EQ(std::string(report.path), c.path);
    EXPECT_EQ(report.byteOffset, c.byteOffset);
}

// Where each fixture breaks, counted from the text itself.
const std::string kTruncated = kValid.substr(0, kValid.find("\"rc\"") + 3);
// No comma between "v" and "fr". The break is at the quote opening "fr", and the path names "v",
// the last value read.
const std::string kMissingComma = R"({"v":"5.7.1" "fr":30})";
// The second element of the rectangle's size is a string.
const std::string kWrongType = document(shapeLayer(R"({"ty":"rc","s":{"a":0,"k":[10,"ten"]}})"));
// layers is an object where an array is required.
const std::string kLayersObject = R"({"v":"5.7.1","ip":0,"op":10,"layers":{}})";
// The second keyframe's time "t" is a string.
const std::string kBadKeyframe =
    document(shapeLayer(R"({"ty":"el","p":{"a":1,"k":[{"t":0,"s":[0,0]},{"t":"late","s":[5,5]}]}})"));
// The first character starts no JSON value, so the offset is 0 and there is no path.
const std::string kGarbage = "@ not JSON";

// Index of the marker's first character. For "ten" or "late" that is the letter just after the
// opening quote, and for "layers" it is the key's first letter.
int64_t at(const std::string& text, const char* marker) { return int64_t(text.find(marker)); }

// kTruncated keeps the opening quote, r and c of "rc", so the string never closes and the break is
// at the end of the text. The last row's archive document stops after `{"v":`, five characters, so
// the break is offset 5 under path v.
INSTANTIATE_TEST_SUITE_P(
    Documents, LoadRefusal,
    ::testing::Values(
        Refusal{"truncated_in_a_string", kTruncated, "missing a closing quotation mark", "layers[0].shapes[0].ty",
                int64_t(kTruncated.size())},
        Refusal{"truncated_after_a_value", kValid.substr(0, kValid.find("\"ty\"")), "missing a name", "layers[0]",
                int64_t(kValid.find("\"ty\""))},
        Refusal{"missing_comma", kMissingComma, "missing a comma or '}'", "v", at(kMissingComma, "\"fr\"")},
        Refusal{"not_json", kGarbage, "invalid value", "", 0},
        Refusal{"string_for_a_number", kWrongType, "expected a number, found a string", "layers[0].shapes[0].s.k[1]",
                at(kWrongType, "ten")},
        Refusal{"object_for_the_layers", kLayersObject, "expected an array, found an object", "layers",
                at(kLayersObject, "layers")},
        Refusal{"string_for_a_keyframe_time", kBadKeyframe, "unexpected value: a string",
                "layers[0].shapes[0].p.k[1].t", at(kBadKeyframe, "late")},
        Refusal{"no_version", R"({"ip":0,"op":10,"layers":[]})", "no version", "", -1},
        Refusal{"no_layers", R"({"v":"5.7.1","ip":0,"op":10})", "no layers", "", -1},
        Refusal{"first_frame_after_the_last", R"({"v":"5.7.1","ip":20,"op":10,"layers":[]})",
                "first frame (\"ip\") is after the last", "", -1},
        Refusal{"damaged_archive", std::string("PK\3\4") + std::string(40, '\0'), "not a readable ZIP archive", "", -1},
        Refusal{"archive_document_refused", archive({{"animations/a.json", "{\"v\":"}}), "invalid value", "v", 5}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// An accepted load has no refusal, no limit bits set and an empty path.
TEST(LoadReport, AnAcceptedDocumentHasNoReasonAndMeetsNoLimit)
{
    // Uses the valid fixture with the default id.
    const LoadReport report = diagnose(kValid);
    EXPECT_FALSE(report.refused());
    EXPECT_EQ(report.limits, 0u);
    EXPECT_EQ(report.path[0], '\0');
}

TEST(LoadReport, AnUnknownAnimationIdIsNamed)
{
    // The archive holds one animation, so any other id is refused and the reason says so.
    const LoadReport report = diagnose(archive({{"animations/a.json", kValid}}), "missing");
    EXPECT_TRUE(report.refused());
    EXPECT_NE(std::string(report.reason).find("no animation with this id"), std::string::npos) << report.reason;
}

// Wraps a rectangle and a fill in depth nested groups (ty "gr", items in "it"). A depth of 40
// meets the group depth limit and 20 does not.
std::string nestedGroups(int depth)
{
    std::string inner =
        R"({"ty":"rc","s":{"a":0,"k":[10,10]},"p":{"a":0,"k":[0,0]}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]}})";
    // Each pass adds one group level around everything built so far.
    for (int i = 0; i < depth; ++i) inner = R"({"ty":"gr","it":[)" + inner + "]}";
    return document(shapeLayer(inner));
}

// A rectangle and fill followed by a repeater whose copy count is spliced in as raw JSON. "1e9"
// meets the content budget and "100" does not.
std::string repeated(const char* copies)
{
    return document(shapeLayer(std::string(R"({"ty":"rc","s":{"a":0,"k":[10,10]},"p":{"a":0,"k":[0,0]}},)") +
                               R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]}},{"ty":"rp","c":{"a":0,"k":)" + copies +
                               R"(},"tr":{"ty":"tr"}})"));
}

// A layer whose rotation carries an "x" string of length characters. 70000 meets the script length
// limit and 1000 does not.
std::string scripted(size_t length)
{
    return document(R"({"ty":4,"ks":{"r":{"a":0,"k":0,"x":")" + std::string(length, '1') + R"("}},"shapes":[]})");
}

// A document that loads but meets exactly one limit.
struct Limited {
    const char* name;
    std::string bytes;
    LoadLimit limit; // met by this document and by no other of the table
};

class LoadLimits : public ::testing::TestWithParam<Limited> {};

TEST_P(LoadLimits, AreNamedWhileTheDocumentStillLoads)
{
    const Limited& c = GetParam();
    const LoadReport report = diagnose(c.bytes);
    // Meeting a limit here is reported without refusing the document.
    EXPECT_FALSE(report.refused()) << report.reason;
    // Equality with the single bit also checks that no other limit was met.
    EXPECT_EQ(report.limits, uint32_t(c.limit)) << describeLimit(c.limit);
}

// The script row exists only when BRIX_EXPRESSIONS is defined. Its leading comma sits inside the
// #if, so the argument list is well formed either way.
INSTANTIATE_TEST_SUITE_P(Documents, LoadLimits,
                         ::testing::Values(Limited{"groups_too_deep", nestedGroups(40), LoadLimit::GroupDepth},
                                           Limited{"repeater_beyond_its_copies", repeated("1e9"),
                                                   LoadLimit::ContentBudget}
#if defined(BRIX_EXPRESSIONS)
                                           ,
                                           Limited{"script_too_long", scripted(70000), LoadLimit::ScriptLength}
#endif
                                           ),
                         [](const ::testing::TestParamInfo<Limited>& param) { return std::string(param.param.name); });

TEST(LoadReport, LimitsWithinBoundsAreNotReported)
{
    // scripted(1000) stays in the list even without expressions built in, and must meet no limit.
    for (const std::string& bytes : {nestedGroups(20), repeated("100"), scripted(1000)}) {
        const LoadReport report = diagnose(bytes);
        EXPECT_FALSE(report.refused()) << report.reason;
        EXPECT_EQ(report.limits, 0u);
    }
}

// `count` copies of `item`, comma-separated.
std::string repeatedItems(const std::string& item, size_t count)
{
    std::string out;
    // Reserves each item plus one separator, one byte more than needed.
    out.reserve((item.size() + 1) * count);
    for (size_t i = 0; i < count; ++i) {
        // A comma goes before every item except the first.
        if (i) out += ',';
        out += item;
    }
    return out;
}

// What reading a document may cost is bounded whatever the document holds:
// beyond a bound the document is refused, and the report names the limit.
// (The record's budget is met by texts of many megabytes: the reader's tests
// check it with small budgets, the hostile set at its full size.)
TEST(LoadReport, DocumentsBeyondTheLoadBudgetsAreRefusedWithTheLimitNamed)
{
    // The brackets alone reach kMaxDepth, and the document's own enclosing brackets add levels
    // beyond it.
    const std::string tooDeep =
        document(std::string(JsonTokenReader::kMaxDepth, '[') + std::string(JsonTokenReader::kMaxDepth, ']'));
    // Each null layer places at least one layer record.
    const size_t layers = size_t(DocumentParser::kMaxModelBytes / sizeof(LayerModel)) + 1;
    // Null layers (ty 3), comma-joined, as the document's layers.
    const std::string manyLayers = document(repeatedItems(R"({"ty":3})", layers));
    // Holds references to the two locals above, which outlive the loop.
    const struct {
        const char* name;
        const std::string& bytes;
        LoadLimit limit;
    } cases[] = {
        {"nesting", tooDeep, LoadLimit::NestingDepth},
        {"model", manyLayers, LoadLimit::ModelBudget},
    };
    for (const auto& c : cases) {
        const LoadReport report = diagnose(c.bytes);
        EXPECT_TRUE(report.refused()) << c.name;
        // Here the limit is the refusal's cause, so the report both refuses and names it.
        EXPECT_EQ(report.limits, uint32_t(c.limit)) << c.name << ": " << report.reason;
    }
}

} // namespace
} // namespace brix
