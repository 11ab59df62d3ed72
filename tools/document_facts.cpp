/*
 * Gathers counts and undrawn features from a Lottie document by itself, without the module.
 * examineDocument takes the raw JSON, or for an archive the text of its second entry, and parses
 * it iteratively. It hands the top-level layers, then the assets, then the whole tree to a single
 * Examiner. The Examiner adds into the caller's DocumentFacts and, through its own seen-set,
 * records each unsupported feature once, in the order it was first met. Input that does not parse
 * to a JSON object leaves readable false and every count at zero.
 */
#include "document_facts.h"

#include <zip.h>

#include <rapidjson/document.h>

#include <cstring>
#include <set>

#include "input.h"

namespace brixtool {

namespace {

// The archive reader of the module gives up beyond this; so does the command.
constexpr zip_uint64_t kMaxEntry = 128u << 20;

// The animation entry of a dotLottie archive (the second entry), or empty.
std::string archiveAnimation(const std::vector<unsigned char>& bytes)
{
    std::string text;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source borrows the bytes without copying them (freep 0), so bytes must outlive
    // the archive; if opening fails, the source is still ours to free.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return text;
    }
    // Index 1 is the second entry, so an archive with only one entry yields empty text.
    if (zip_file_t* entry = zip_fopen_index(archive, 1, 0)) {
        char chunk[65536];
        zip_int64_t n;
        // Reading stops at the end of the entry, on a read error, or before a chunk would carry
        // the text past kMaxEntry.
        while ((n = zip_fread(entry, chunk, sizeof chunk)) > 0 && text.size() + zip_uint64_t(n) <= kMaxEntry)
            text.append(chunk, size_t(n));
        // A read error discards everything read, so a partial entry is never parsed.
        if (n < 0) text.clear();
        zip_fclose(entry);
    }
    zip_close(archive); // also frees the source
    zip_error_fini(&error);
    return text;
}

using Value = rapidjson::Value;

// Maps the numeric layer kind to the name counted in layerTypes; a missing ty (read as -1) and any
// number outside 0..5 count as "other".
const char* layerTypeName(int type)
{
    static const char* const names[] = {"precomp", "solid", "image", "null", "shape", "text"};
    return type >= 0 && type < 6 ? names[type] : "other";
}

// Walks parts of one parsed document and adds into the caller's DocumentFacts; one Examiner serves
// the whole document, so its seen-set spans layers, assets and expressions alike.
class Examiner {
public:
    explicit Examiner(DocumentFacts& facts) : mFacts(facts) {}

    void layers(const Value& list)
    {
        if (!list.IsArray()) return;
        for (const Value& layer : list.GetArray()) {
            if (!layer.IsObject()) continue;
            // Every object in the list counts as a layer, whatever its kind; entries that are not
            // objects are skipped and not counted.
            ++mFacts.layers;
            const int type = intMember(layer, "ty", -1);
            ++mFacts.layerTypes[layerTypeName(type)];
            if (type == 5) note("text layers");
            if (intMember(layer, "ddd", 0) != 0) note("3D layers");
            // Any non-zero tt counts the layer once in mattes.
            if (intMember(layer, "tt", 0) != 0) ++mFacts.mattes;
            auto effects = layer.FindMember("ef");
            if (effects != layer.MemberEnd() && effects->value.IsArray()) undrawnEffects(effects->value);
            auto styles = layer.FindMember("sy");
            if (styles != layer.MemberEnd() && styles->value.IsArray()) undrawnStyles(styles->value);
            auto masks = layer.FindMember("masksProperties");
            // Each entry of the mask list counts as one mask, whatever it holds.
            if (masks != layer.MemberEnd() && masks->value.IsArray()) mFacts.masks += int(masks->value.Size());
            auto shapes = layer.FindMember("shapes");
            // The shapes value is passed even when it is not an array; shapeItems skips it then.
            if (shapes != layer.MemberEnd()) shapeItems(shapes->value);
        }
    }

    void assets(const Value& list)
    {
        if (!list.IsArray()) return;
        for (const Value& asset : list.GetArray()) {
            if (!asset.IsObject()) continue;
            auto layerList = asset.FindMember("layers");
            // An asset with layers is walked like the top-level list, so its layers, shapes and
            // features add to the same totals; an asset without layers but with p counts as an
            // image.
            if (layerList != asset.MemberEnd()) layers(layerList->value);
            else if (asset.HasMember("p")) ++mFacts.images;
        }
    }

    // Expressions may sit in any animated property: look everywhere, with an
    // explicit stack so that deep nesting cannot exhaust the call stack.
    void findExpressions(const Value& root)
    {
        std::vector<const Value*> pending = {&root};
        while (!pending.empty()) {
            const Value* v = pending.back();
            pending.pop_back();
            if (v->IsArray()) {
                for (const Value& e : v->GetArray()) pending.push_back(&e);
            } else if (v->IsObject()) {
                for (auto& m : v->GetObject()) {
                    // Only a non-empty string under the key x counts; one is enough, so the walk
                    // ends at once and the rest of the stack is dropped.
                    if (m.value.IsString() && std::strcmp(m.name.GetString(), "x") == 0 &&
                        m.value.GetStringLength() > 0) {
                        note("expressions");
                        return;
                    }
                    pending.push_back(&m.value);
                }
            }
        }
    }

private:
    // Notes the effects of a layer the module does not draw, by name. Those
    // it draws, switched-off ones and expression controls (which only hold
    // values for scripts) are not missing from the picture.
    void undrawnEffects(const Value& list)
    {
        for (const Value& effect : list.GetArray()) {
            if (!effect.IsObject()) continue;
            auto enabled = effect.FindMember("en");
            // An en equal to zero (any number) or false means switched off; an effect with no en
            // counts as on.
            if (enabled != effect.MemberEnd() &&
                ((enabled->value.IsNumber() && enabled->value.GetDouble() == 0) || enabled->value.IsFalse()))
                continue;
            const std::string match = stringMember(effect, "mn");
            if (isDrawnEffect(intMember(effect, "ty", -1), match)) continue;
            // The match name wins over the display name, so two effects of one kind with different
            // display names are noted once.
            const std::string name = !match.empty() ? match : stringMember(effect, "nm");
            note("effect " + (name.empty() ? std::string("(unnamed)") : name));
        }
    }

    // Notes the layer styles the module does not draw, by kind: it draws
    // strokes (0), drop shadows (1) and colour overlays (7).
    void undrawnStyles(const Value& list)
    {
        static const char* const names[] = {"stroke",     "drop shadow",    "inner shadow",
                                            "outer glow", "inner glow",     "bevel/emboss",
                                            "satin",      "colour overlay", "gradient overlay"};
        for (const Value& style : list.GetArray()) {
            if (!style.IsObject()) continue;
            const int type = intMember(style, "ty", -1);
            if (type == 0 || type == 1 || type == 7) continue;
            // A missing ty or one outside 0..8 is noted as "(unknown)"; through note, each kind is
            // listed once per document.
            note(std::string("layer style ") + (type >= 0 && type < 9 ? names[type] : "(unknown)"));
        }
    }

    // Drawn when the numeric ty is one of the listed kinds, when the match name names one of them,
    // or when the name looks like an expression control: an "ADBE " name ending in " Control"
    // (such as "ADBE Slider Control") or any "Pseudo/" name. rfind(prefix, 0) == 0 is a prefix
    // test.
    static bool isDrawnEffect(int type, const std::string& match)
    {
        switch (type) {
        case 20: // tint
        case 21: // fill
        case 23: // tritone
        case 25: // drop shadow
        case 29: // Gaussian blur
            return true;
        default: break;
        }
        auto endsWith = [&](const char* suffix) {
            const size_t n = std::strlen(suffix);
            return match.size() >= n && match.compare(match.size() - n, n, suffix) == 0;
        };
        if (match == "ADBE Tint" || match == "ADBE Fill" || match == "ADBE Tritone" || match == "ADBE Drop Shadow" ||
            match.rfind("ADBE Gaussian Blur", 0) == 0)
            return true;
        return (match.rfind("ADBE ", 0) == 0 && endsWith(" Control")) || match.rfind("Pseudo/", 0) == 0;
    }

    static std::string stringMember(const Value& object, const char* name)
    {
        auto m = object.FindMember(name);
        return m != object.MemberEnd() && m->value.IsString() ? std::string(m->value.GetString()) : std::string();
    }

    void shapeItems(const Value& list)
    {
        // Groups nest; walk them with a stack as well.
        std::vector<const Value*> pending = {&list};
        while (!pending.empty()) {
            const Value* items = pending.back();
            pending.pop_back();
            if (!items->IsArray()) continue;
            for (const Value& item : items->GetArray()) {
                if (!item.IsObject()) continue;
                // Every object counts, including groups and items without a string ty, so a group
                // holding two items adds three.
                ++mFacts.shapes;
                auto type = item.FindMember("ty");
                if (type == item.MemberEnd() || !type->value.IsString()) continue;
                const std::string ty = type->value.GetString();
                if (ty == "tw") note("twist");
                else if (ty == "gr") {
                    auto inner = item.FindMember("it");
                    if (inner != item.MemberEnd()) pending.push_back(&inner->value);
                }
            }
        }
    }

    // A missing or non-numeric value gives the fallback, and so does a number beyond ±1e9, which
    // keeps the int conversion in range; fractions truncate toward zero, so 4.7 reads as 4.
    static int intMember(const Value& object, const char* name, int fallback)
    {
        auto m = object.FindMember(name);
        if (m == object.MemberEnd() || !m->value.IsNumber()) return fallback;
        const double d = m->value.GetDouble();
        return d >= -1e9 && d <= 1e9 ? int(d) : fallback;
    }

    void note(const std::string& feature)
    {
        // mSeen keeps each feature once, and unsupported keeps the order in which features were
        // first met.
        if (mSeen.insert(feature).second) mFacts.unsupported.push_back(feature);
    }

    DocumentFacts& mFacts;
    std::set<std::string> mSeen;
};

} // namespace

DocumentFacts examineDocument(const std::vector<unsigned char>& bytes)
{
    DocumentFacts facts;
    // An archive contributes only its second entry; if that entry is missing or unreadable, the
    // empty text fails to parse below.
    std::string text = looksLikeArchive(bytes) ? archiveAnimation(bytes) : std::string(bytes.begin(), bytes.end());
    rapidjson::Document document;
    // Iterative: a hostile document's nesting must not overflow the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    // Unparseable text, or a top level that is not an object, returns with readable false and all
    // counts zero.
    if (document.HasParseError() || !document.IsObject()) return facts;
    facts.readable = true;
    Examiner examiner(facts);
    auto layers = document.FindMember("layers");
    if (layers != document.MemberEnd()) examiner.layers(layers->value);
    auto assets = document.FindMember("assets");
    if (assets != document.MemberEnd()) examiner.assets(assets->value);
    // The expression search covers the entire document, layers and assets included, and runs after
    // the counts.
    examiner.findExpressions(document);
    return facts;
}

} // namespace brixtool
