#include "parser/json_scan.h"
#include "parser/json_index.h"
#include "parser/json_reader.h"
#include "support/module_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace brix {
namespace {

using namespace json_record;

// A record and its strings, released when done.
struct Record : IndexedRecord {
    ~Record()
    {
        std::free(words);
        releaseIndexedStrings(strings);
    }
};

uint32_t wordsOf(uint32_t kind)
{
    switch (kind) {
    case kInt:
    case kUint: return 2;
    case kInt64:
    case kUint64:
    case kDouble: return 3;
    default: return 1;
    }
}

// Token by token: the same kinds and numbers, and strings of the same bytes
// (each record keeps them in a block of its own).
void expectSameRecord(const IndexedRecord& scanned, const IndexedRecord& indexed, const std::string& name)
{
    ASSERT_EQ(scanned.count, indexed.count) << name;
    for (size_t i = 0; i < scanned.count;) {
        const uint32_t kind = scanned.words[i] & kKindMask;
        ASSERT_EQ(kind, indexed.words[i] & kKindMask) << name << " at word " << i;
        if (kind == kString || kind == kKey) {
            ASSERT_STREQ(scanned.strings + (scanned.words[i] >> kKindBits),
                         indexed.strings + (indexed.words[i] >> kKindBits))
                << name << " at word " << i;
        } else {
            for (uint32_t k = 0; k < wordsOf(kind); ++k)
                ASSERT_EQ(scanned.words[i + k], indexed.words[i + k]) << name << " at word " << i;
        }
        i += wordsOf(kind);
    }
}

// Scans a text; when the scan takes it, the index must record the same.
// Returns whether the scan took it.
bool scanLikeTheIndex(const std::string& text, const std::string& name,
                      size_t maxWords = JsonTokenReader::kMaxRecordWords)
{
    Record scanned;
    if (!scanJsonText(text.c_str(), text.size(), maxWords, scanned)) {
        EXPECT_EQ(scanned.words, nullptr) << name;
        EXPECT_EQ(scanned.strings, nullptr) << name;
        return false;
    }
    Record indexed;
    EXPECT_TRUE(indexJsonText(text.c_str(), text.size(), false, maxWords, indexed)) << name;
    if (indexed.words) expectSameRecord(scanned, indexed, name);
    return true;
}

TEST(JsonScan, RecordsPlainTextsAsTheIndexDoes)
{
    const char* texts[] = {
        "0",
        "-0",
        "[-0.0,0.0,0e5,-0E-2]",
        "7",
        "\"root\"",
        "true",
        " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } , \"c\" : [ ] } \n",
        R"({"a":{"b":[1,{"c":"d"}],"e":"f"},"g":[],"h":{},"i":"j"})",
        R"([{"k":"v"},"s",{"x":["y",{"z":null}],"w":[["u"]],"t":"q"}])",
        R"({"t":true,"f":false,"n":null,"a":[true,false,null]})",
        "{\"\":\"\",\"a b\":\"~ \x7f\"}",
        R"({"a":1,"a":"two"})",
        // integers of every class the record knows
        "[4294967295,4294967296,2147483647,-2147483648,-2147483649,999999999999999999,-999999999999999999]",
        // decimals through the exact conversion and at its edges
        "[0.833,0.167,-12.345e2,1E-5,1e+2,8.5,102.5,156.452,9007199254740992.0,9007199254740993.0]",
        "[1e22,1e23,1e-22,1e-23,0.1e-21,123456789012345678.9,1234567890123456789e-10]",
        // decimals through simdjson's conversion
        "[1.89478068516246e-14,0.30000000000000004,-5.551115123125783e-17,2.2250738585072014e-250]",
        "[1.7976931348623157e250,0.000000000000000000000000000000000000001,12345678901234567890.5e-3]",
        "[4.9406564584124654e-200,1e250,-1e-250,0.1234567890123456789012345678901234567890]",
    };
    for (const char* text : texts) EXPECT_TRUE(scanLikeTheIndex(text, text)) << text;
}

// What the scan leaves alone: every text that is not JSON, and the forms it
// does not take (the index and the grammar read those as before).
TEST(JsonScan, LeavesEveryOtherTextToTheIndex)
{
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string texts[] = {
        // not JSON
        "", " ", "]", "{", "[", "[1,]", "[,1]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":}", "{1:2}", "{\"a\"}",
        "[1]]", "[1}", "{\"a\":1]", "{} x", "{}{}", "01", "-01", "1.", ".5", "-", "-x", "+1", "1e", "1e+", "1.e5",
        "0x10", "1.5x", "[1-2]", "tru", "truex", "nul", "fals", "[true false]", "[NaN]", "'a'", "\"a", "\"a\nb\"",
        "[\"a\" \"b\"]", "[1] // comment", "{\"a\":1 \"b\":2}", std::string("\"a\x01\""), std::string("[1\v]"),
        // JSON in other forms
        "\"a\\nb\"", "{\"\\u0041\":1}", "\"\xc3\xa9\"", "[18446744073709551615]", "[1234567890123456789]",
        "[-9223372036854775808]", "[1e400]", "[1e-400]", "[1e251]", "[1.5e-251]", "[1e0001]",
        "[0.12345678901234567890123456789012345678901]", deep};
    for (const std::string& text : texts) EXPECT_FALSE(scanLikeTheIndex(text, text)) << text;
}

// A record the index would refuse for the reader's budget is refused too,
// so that the grammar holds the text to the budget as before.
TEST(JsonScan, NeverTakesARecordTheIndexRefusesForTheBudget)
{
    const std::string text = "[1,2,3,4,5,6,7,8]";
    int refusedByIndex = 0;
    for (size_t budget = 8; budget <= 48; ++budget) {
        Record indexed;
        if (!indexJsonText(text.c_str(), text.size(), false, budget, indexed)) {
            ++refusedByIndex;
            Record scanned;
            EXPECT_FALSE(scanJsonText(text.c_str(), text.size(), budget, scanned)) << budget;
        } else if (scanLikeTheIndex(text, text, budget)) {
            EXPECT_LE(indexed.count, budget);
        }
    }
    EXPECT_GT(refusedByIndex, 0);
    EXPECT_TRUE(scanLikeTheIndex(text, text, 48));
}

// Every animation of the corpus the scan takes is recorded as the index
// records it; the large ones (plain ASCII, short decimals) are all taken.
TEST(JsonScan, RecordsCorpusAnimationsAsTheIndexDoes)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(BRIX_CORPUS_DIR);
    if (!fs::exists(root, error)) GTEST_SKIP() << "no corpus at " << root;
    int scanned = 0, files = 0;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        const std::string text = testing::readFile(it->path().string());
        ++files;
        scanned += scanLikeTheIndex(text, it->path().string());
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(scanned, files * 8 / 10) << scanned << " of " << files;
    for (const char* file :
         {"lottie-web/bm_ronda.json", "lottie-android/Tests/bm.json", "lottie-android/lottiefiles/books.json"}) {
        const std::string text = testing::readFile(testing::corpusPath(file));
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_TRUE(scanLikeTheIndex(text, file)) << file;
    }
}

} // namespace
} // namespace brix
