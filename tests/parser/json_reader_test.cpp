/*
 * Tests a JSON token reader that walks a writable text in place: advance loads the root token,
 * enterObject and enterArray step into containers, nextKey and nextElement step through members,
 * and typed reads consume the held value and move on. The cases cover strict grammar, number
 * classes and conversions, sticky errors, rewinding to a mark, string lifetime, deep nesting and
 * budget limits. Several cases parse the same text with RapidJSON and require bit-identical
 * doubles, the same error message and the same byte offset through a LoadReport. Most of these run
 * once with trailing padding bytes and once without.
 */
#include "parser/json_reader.h"
#include "parser/load_report.h"
#include "support/module_table.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace brix {
namespace {

// The reader works in place, so every case gets its own writable copy.
// A writable copy of a text; a padded one is followed by the spare bytes that
// let the index read it where it lies.
struct Text {
    // Copies the text and appends a NUL terminator; with padding present, kTextPadding more zero
    // bytes follow it. For example, "{}" takes 3 bytes without padding and 3 + kTextPadding with
    // it.
    explicit Text(const std::string& s, TextPadding p = TextPadding::Absent) : bytes(s.begin(), s.end()), padding(p)
    {
        // The terminator marks the end of the text for the reader; a NUL reached earlier is a
        // grammar error.
        bytes.push_back('\0');
        // The spare bytes go after the terminator, so data() still reads as the original text.
        if (p == TextPadding::Present) bytes.resize(bytes.size() + JsonTokenReader::kTextPadding, '\0');
    }
    char* data() { return bytes.data(); }
    // The reader keeps a pointer into this storage, so a Text must outlive its reader and every
    // string read from it.
    std::vector<char> bytes;
    TextPadding padding;
};

// Both padding modes, looped over by the RapidJSON comparisons and the budget checks so each text
// is read either way.
constexpr TextPadding kPaddings[] = {TextPadding::Absent, TextPadding::Present};

// Texts of only whitespace, or starting with a closing bracket or a separator, have no root value:
// the first advance fails and leaves the reader invalid.
TEST(JsonTokenReader, FirstAdvanceFailsOnTextWithoutValue)
{
    // The empty text holds only the terminator.
    for (const char* s : {"", " ", "\t\r\n  ", "]", "}", ",", ":"}) {
        Text t(s);
        JsonTokenReader r(t.data());
        EXPECT_EQ(r.state(), JsonState::Start);
        EXPECT_FALSE(r.advance()) << '"' << s << '"';
        EXPECT_FALSE(r.isValid()) << '"' << s << '"';
    }
}

TEST(JsonTokenReader, OnlyStrictJsonIsAccepted)
{
    // Each text is walked to its end by skipping the root value and then
    // stepping past it; only the well-formed ones stay valid.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"{}", true},
        {"  {}  \n", true},
        {"{} x", false},
        {"{}{}", false},
        {"[1,2,]", false},
        {"{\"a\":1,}", false},
        {"[NaN]", false},
        {"[Infinity]", false},
        {"[1] // comment", false},
        {"/* c */ [1]", false},
        {"{\"a\" 1}", false},
        {"[1 2]", false},
        {"['a']", false},
        {"[1e400]", false},
        {"{\"a\":[1,{\"b\":[]}]}", true},
        {"[\"\\u00e9\\n\"]", true},
        {"[\"\\x\"]", false},
        {"[", false},
        {"{\"a\":", false},
    };
    // advance, skipValue, advance: the final advance must find only whitespace before the end,
    // which is what rejects trailing text such as "{} x" or "{}{}".
    for (const Case& c : cases) {
        Text t(c.text);
        JsonTokenReader r(t.data());
        r.advance();
        r.skipValue();
        r.advance();
        // Errors are sticky, so one validity check covers a failure at any of the three steps.
        EXPECT_EQ(r.isValid(), c.valid) << c.text;
    }
}

TEST(JsonTokenReader, NulInsideTheRootValueIsAGrammarError)
{
    // Built byte by byte because a Text made from a C string would stop at the embedded NUL.
    std::vector<char> bytes = {'[', '1', ',', '\0', '2', ']', '\0'};
    JsonTokenReader r(bytes.data());
    ASSERT_TRUE(r.advance());
    ASSERT_TRUE(r.enterArray());
    // The 1 is handed out; the step past the comma then meets the NUL and fails.
    EXPECT_EQ(r.readInt(), 1);
    EXPECT_FALSE(r.isValid());
}

TEST(JsonTokenReader, RewindingRereadsTheSameTokens)
{
    Text t(R"({"a":"x\ny","b":[1,2.5],"c":true})");
    JsonTokenReader r(t.data());
    ASSERT_TRUE(r.advance());
    ASSERT_TRUE(r.enterObject());
    // The mark is taken after entering the object and before its first key, so rewinding returns
    // to a state where nextKey reads "a" again.
    const JsonTokenReader::Mark start = r.mark();
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_STREQ(r.nextKey(), "a");
        EXPECT_STREQ(r.readString(), "x\ny"); // unescaped once, read twice
        ASSERT_STREQ(r.nextKey(), "b");
        // Skips the whole array value of "b", so the next key is "c".
        r.skipMember();
        ASSERT_STREQ(r.nextKey(), "c");
        EXPECT_TRUE(r.readBool());
        EXPECT_EQ(r.nextKey(), nullptr);
        // Rewinding only after the first pass makes the second pass prove the same tokens come
        // back.
        if (pass == 0) r.rewind(start);
    }
    // An error is not undone by going back.
    r.rewind(start);
    // setError forces the error state; the rewind after it must not clear it.
    r.setError();
    r.rewind(start);
    EXPECT_FALSE(r.isValid());
}

// Each number sits in "[n,true]" so a successful read can be checked to leave the reader on the
// true. A refused number returns 0 and sets the error: fractions and exponents are refused even
// when whole, as "512.0" and "5e2" show, and "2147483648" is one past the top of the range.
TEST(JsonTokenReader, ReadIntAcceptsOnlyIntegerLiteralsInSigned32BitRange)
{
    struct Case {
        const char* number;
        bool ok;
        int32_t value;
    } cases[] = {
        {"512", true, 512},
        {"0", true, 0},
        {"-0", true, 0},
        {"-17", true, -17},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"512.0", false, 0},
        {"5e2", false, 0},
        {"5E+2", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967296", false, 0},
        {"18446744073709551616", false, 0},
        {"1e300", false, 0},
    };
    for (const Case& c : cases) {
        Text t(std::string("[") + c.number + ",true]");
        JsonTokenReader r(t.data());
        r.advance();
        ASSERT_TRUE(r.enterArray());
        EXPECT_EQ(r.readInt(), c.value) << c.number;
        EXPECT_EQ(r.isValid(), c.ok) << c.number;
        // Only checked on success, since after an error every read returns its default.
        if (c.ok) {
            EXPECT_TRUE(r.readBool()) << c.number; // positioned on the next token
        }
    }
}

// numberKind classifies the literal before conversion, and readDouble converts any class. Per the
// cases: 7 is Uint, -7 Int, 4294967296 Uint64, -4294967296 Int64, and fractions and exponents are
// Double. 99999999999999999999 does not fit 64 bits, so it is Double and reads as 1e20.
TEST(JsonTokenReader, ReadDoubleConvertsEveryNumberForm)
{
    struct Case {
        const char* number;
        double value;
        JsonNumberKind kind;
    } cases[] = {
        {"7", 7.0, JsonNumberKind::Uint},
        {"-7", -7.0, JsonNumberKind::Int},
        {"7.25", 7.25, JsonNumberKind::Double},
        {"5e2", 500.0, JsonNumberKind::Double},
        {"-1e300", -1e300, JsonNumberKind::Double},
        {"4294967296", 4294967296.0, JsonNumberKind::Uint64},
        {"-4294967296", -4294967296.0, JsonNumberKind::Int64},
        {"18446744073709551615", 18446744073709551615.0, JsonNumberKind::Uint64},
        {"99999999999999999999", 1e20, JsonNumberKind::Double},
    };
    for (const Case& c : cases) {
        Text t(std::string("[") + c.number + "]");
        JsonTokenReader r(t.data());
        r.advance();
        ASSERT_TRUE(r.enterArray());
        EXPECT_EQ(r.numberKind(), c.kind) << c.number;
        EXPECT_DOUBLE_EQ(r.readDouble(), c.value) << c.number;
        // The read consumed the only element, so the next step meets the closing bracket.
        EXPECT_FALSE(r.nextElement()) << c.number;
        EXPECT_TRUE(r.isValid()) << c.number;
    }
}

// A scalar root has no container around it: after one read nothing is held, so peekType gives None
// and a second read returns 0 and sets the error.
TEST(JsonTokenReader, RootScalarIsReadOnce)
{
    Text t(" 7 ");
    JsonTokenReader r(t.data());
    ASSERT_TRUE(r.advance());
    EXPECT_EQ(r.peekType(), JsonType::Number);
    EXPECT_EQ(r.readDouble(), 7.0);
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(r.peekType(), JsonType::None);
    EXPECT_EQ(r.readDouble(), 0.0);
    EXPECT_FALSE(r.isValid());
}

// readPairs reads a run of two-number arrays into x, y floats, up to capacity pairs, and returns
// the number of pairs. The run ends at capacity or at the first element that is not exactly two
// numbers; that element stays held whole, so the caller can still read or skip it. With capacity
// 2, the third [5,6] stays held; [3,4,5] ends the run after one pair; [1,"a"] ends it at once with
// zero pairs.
TEST(JsonTokenReader, ReadPairsReadsARunOfTwoNumberArrays)
{
    const struct {
        const char* text;
        uint32_t capacity;
        std::vector<float> xy;
        JsonType heldAfter; // None: the end of the outer array
    } cases[] = {
        {"[[1,2],[3.5,-4]]", 8, {1, 2, 3.5f, -4}, JsonType::None},
        {"[[1.5,-2.25],[0.5,7],[1e2,-0.125]]", 8, {1.5f, -2.25f, 0.5f, 7, 100, -0.125f}, JsonType::None},
        {"[[1,2],[3,4],[5,6]]", 2, {1, 2, 3, 4}, JsonType::Array},
        {"[[1,2],[3,4,5],[6,7]]", 8, {1, 2}, JsonType::Array},
        {"[[1,2],\"x\"]", 8, {1, 2}, JsonType::String},
        {"[[1,\"a\"],[2,3]]", 8, {}, JsonType::Array},
        {"[[1],[2,3]]", 8, {}, JsonType::Array},
        {"[[4294967296,-2147483649],[1e-3,0]]", 8, {4294967296.0f, -2147483649.0f, 1e-3f, 0}, JsonType::None},
    };
    for (const auto& c : cases) {
        Text t(c.text);
        JsonTokenReader r(t.data());
        r.advance();
        r.enterArray();
        // Capacity counts pairs, so capacity 8 fills at most 16 floats, the whole buffer.
        float xy[16] = {};
        const uint32_t n = r.readPairs(xy, c.capacity);
        ASSERT_EQ(n, c.xy.size() / 2) << c.text;
        for (size_t i = 0; i < c.xy.size(); ++i) EXPECT_EQ(xy[i], c.xy[i]) << c.text << " at " << i;
        // None means the outer array's closing bracket was reached.
        EXPECT_EQ(r.peekType(), c.heldAfter) << c.text;
        // The rest of the array reads on from the token held.
        while (r.nextElement()) r.skipValue();
        // The final advance must find only the end of the text.
        r.advance();
        EXPECT_TRUE(r.isValid()) << c.text;
    }
}

TEST(JsonTokenReader, ReadsObjectMembersOfEveryType)
{
    Text t(R"({"n":null,"f":false,"t":true,"i":-3,"d":0.5,"s":"x\"y","o":{},"a":[]})");
    JsonTokenReader r(t.data());
    r.advance();
    ASSERT_TRUE(r.enterObject());
    EXPECT_STREQ(r.nextKey(), "n");
    EXPECT_EQ(r.peekType(), JsonType::Null);
    r.readNull();
    EXPECT_STREQ(r.nextKey(), "f");
    EXPECT_EQ(r.peekType(), JsonType::False);
    EXPECT_FALSE(r.readBool());
    EXPECT_STREQ(r.nextKey(), "t");
    EXPECT_EQ(r.peekType(), JsonType::True);
    EXPECT_TRUE(r.readBool());
    EXPECT_STREQ(r.nextKey(), "i");
    EXPECT_EQ(r.readInt(), -3);
    EXPECT_STREQ(r.nextKey(), "d");
    EXPECT_EQ(r.readDouble(), 0.5);
    EXPECT_STREQ(r.nextKey(), "s");
    EXPECT_EQ(r.peekType(), JsonType::String);
    EXPECT_EQ(r.readStringCopy(), "x\"y");
    EXPECT_STREQ(r.nextKey(), "o");
    EXPECT_EQ(r.peekType(), JsonType::Object);
    // Entering an empty object leaves its end held; the nextKey that follows returns null and
    // consumes that end.
    ASSERT_TRUE(r.enterObject());
    EXPECT_EQ(r.nextKey(), nullptr);
    // The outer object resumes with its next key.
    EXPECT_STREQ(r.nextKey(), "a");
    EXPECT_EQ(r.peekType(), JsonType::Array);
    ASSERT_TRUE(r.enterArray());
    // The empty array ends at once, leaving the root object's end held.
    EXPECT_FALSE(r.nextElement());
    EXPECT_EQ(r.state(), JsonState::ObjectEnd);
    EXPECT_EQ(r.nextKey(), nullptr);
    EXPECT_EQ(r.state(), JsonState::ObjectEnd); // the end of the root stays held
    EXPECT_TRUE(r.isValid());
}

TEST(JsonTokenReader, KeyWithUnicodeEscapeMatchesPlainKey)
{
    // Keys are unescaped before they are handed out, so an escaped key compares equal to its plain
    // spelling.
    Text t(R"({"\u0061b\u0063":1})");
    JsonTokenReader r(t.data());
    r.advance();
    r.enterObject();
    EXPECT_STREQ(r.nextKey(), "abc");
    EXPECT_EQ(r.readInt(), 1);
    EXPECT_EQ(r.nextKey(), nullptr);
    EXPECT_TRUE(r.isValid());
}

// After nextKey, skipMember consumes the member's value however deeply it nests, so the next
// nextKey gives the following key or null at the end of the object.
TEST(JsonTokenReader, SkipMemberConsumesExactlyOneValue)
{
    struct Case {
        const char* text;
        const char* following; // key after the skipped member, or null at the end
    } cases[] = {
        {R"({"a":[1,{"b":2}],"c":3})", "c"},
        {R"({"a":[1,{"b":2}]})", nullptr},
        {R"({"a":{"x":[[],{}],"y":"z"},"c":3})", "c"},
        {R"({"a":"s","c":3})", "c"},
        {R"({"a":null})", nullptr},
        {R"({"a":[],"c":3})", "c"},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        JsonTokenReader r(t.data());
        r.advance();
        r.enterObject();
        ASSERT_STREQ(r.nextKey(), "a");
        r.skipMember();
        const char* key = r.nextKey();
        if (c.following) EXPECT_STREQ(key, c.following) << c.text;
        else EXPECT_EQ(key, nullptr) << c.text;
        EXPECT_TRUE(r.isValid()) << c.text;
    }
}

TEST(JsonTokenReader, SkipArrayAndObjectAfterEnteringConsumeToTheMatchingEnd)
{
    // skipArray and skipObject run from inside a container to its matching end, skipping nested
    // containers, and leave the next element of the outer array held.
    Text t(R"([[1,[2,3],{"k":[4]}],{"a":{"b":[]}},5])");
    JsonTokenReader r(t.data());
    r.advance();
    r.enterArray();
    ASSERT_TRUE(r.enterArray());
    EXPECT_EQ(r.readInt(), 1);
    // Skips [2,3], the object and the closing bracket of the inner array after reading only its
    // first element.
    r.skipArray();
    ASSERT_TRUE(r.enterObject());
    r.skipObject();
    EXPECT_EQ(r.readInt(), 5);
    EXPECT_FALSE(r.nextElement());
    EXPECT_TRUE(r.isValid());
}

TEST(JsonTokenReader, MisuseSetsStickyError)
{
    using Misuse = void (*)(JsonTokenReader&);
    // After nextKey "a", the held value is the number 1. Reading it as string, bool or null, or
    // entering it as a container, does not match its type. A second nextKey fails because the
    // value was never consumed.
    const Misuse misuses[] = {
        [](JsonTokenReader& r) { r.readString(); }, [](JsonTokenReader& r) { r.readBool(); },
        [](JsonTokenReader& r) { r.readNull(); },   [](JsonTokenReader& r) { r.enterObject(); },
        [](JsonTokenReader& r) { r.enterArray(); }, [](JsonTokenReader& r) { r.nextKey(); }, // a value was not consumed
    };
    for (Misuse misuse : misuses) {
        Text t(R"({"a":1,"b":{"c":[2]}})");
        JsonTokenReader r(t.data());
        r.advance();
        r.enterObject();
        r.nextKey();
        misuse(r);
        ASSERT_FALSE(r.isValid());
        // Nothing leaves the error state and every read yields its default.
        EXPECT_EQ(r.readInt(), 0);
        EXPECT_EQ(r.readDouble(), 0.0);
        EXPECT_EQ(r.readString(), nullptr);
        EXPECT_EQ(r.readStringCopy(), "");
        EXPECT_FALSE(r.enterObject());
        EXPECT_EQ(r.nextKey(), nullptr);
        EXPECT_FALSE(r.nextElement());
        // In the error state peekType reports None even though the text has tokens left.
        EXPECT_EQ(r.peekType(), JsonType::None);
        r.skipValue();
        EXPECT_FALSE(r.advance());
        // A state of Error, not only isValid, shows the reader ended in the error state.
        EXPECT_EQ(r.state(), JsonState::Error);
    }
}

// The held token is a key, and nextElement only steps through arrays.
TEST(JsonTokenReader, NextElementOnAKeySetsError)
{
    Text t(R"({"a":1})");
    JsonTokenReader r(t.data());
    r.advance();
    r.enterObject();
    EXPECT_FALSE(r.nextElement());
    EXPECT_FALSE(r.isValid());
}

TEST(JsonTokenReader, UnwindingOverEndTokensStaysValid)
{
    // A nested reader that stopped early leaves an end token for its callers.
    Text t(R"({"a":[{"b":[]}]})");
    // The walk enters the object, array, object and array in turn, leaving the innermost empty
    // array's end held.
    JsonTokenReader r(t.data());
    r.advance();
    r.enterObject();
    r.nextKey();
    r.enterArray();
    r.enterObject();
    r.nextKey();
    r.enterArray();
    ASSERT_EQ(r.state(), JsonState::ArrayEnd);
    // Each end token is consumed only by the stepping call of its own container kind, so a caller
    // that stopped early can unwind by calling both in any order.
    EXPECT_EQ(r.nextKey(), nullptr); // leaves ArrayEnd alone
    EXPECT_EQ(r.state(), JsonState::ArrayEnd);
    EXPECT_FALSE(r.nextElement()); // consumes it
    ASSERT_EQ(r.state(), JsonState::ObjectEnd);
    EXPECT_FALSE(r.nextElement());   // leaves ObjectEnd alone
    EXPECT_EQ(r.nextKey(), nullptr); // consumes it
    // At the root's end both calls keep returning end without error.
    EXPECT_FALSE(r.nextElement());
    EXPECT_EQ(r.nextKey(), nullptr);
    EXPECT_TRUE(r.isValid());
}

TEST(JsonTokenReader, GrammarErrorSurfacesWhereTheTextBreaks)
{
    // Grammar errors are found only as the text is stepped through, so the values before the bad
    // token are still handed out.
    Text t("[1, 2, x]");
    JsonTokenReader r(t.data());
    r.advance();
    r.enterArray();
    ASSERT_TRUE(r.nextElement());
    EXPECT_EQ(r.readInt(), 1);
    EXPECT_TRUE(r.isValid());
    ASSERT_TRUE(r.nextElement());
    EXPECT_EQ(r.readInt(), 2); // the value is returned, the step after it fails
    EXPECT_FALSE(r.isValid());
}

TEST(JsonTokenReader, StringsAreUnescapedAndOutliveTheReading)
{
    Text t(R"(["a\tb\u00e9\"", "", "\/", {"k\u0041": "v"}])");
    JsonTokenReader r(t.data());
    r.advance();
    r.enterArray();
    // Each read consumes its string and holds the next value, so consecutive reads walk the array.
    const char* first = r.readString();
    const char* second = r.readString();
    const char* third = r.readString();
    r.enterObject();
    const char* key = r.nextKey();
    const char* value = r.readString();
    r.skipValue();
    r.advance();
    ASSERT_TRUE(r.isValid());
    // Every string read stays valid while the reader lives.
    EXPECT_STREQ(first, "a\tb\xc3\xa9\"");
    EXPECT_STREQ(second, "");
    EXPECT_STREQ(third, "/");
    EXPECT_STREQ(key, "kA");
    EXPECT_STREQ(value, "v");
}

// Reads the value the reader holds and checks it against the same value of
// RapidJSON's document: keys, strings, the bits of every number, and where
// each container ends.
void expectSameValue(JsonTokenReader& r, const rapidjson::Value& v, const std::string& where)
{
    switch (v.GetType()) {
    case rapidjson::kObjectType:
        ASSERT_EQ(r.peekType(), JsonType::Object) << where;
        r.enterObject();
        for (const auto& member : v.GetObject()) {
            const char* key = r.nextKey();
            ASSERT_NE(key, nullptr) << where;
            ASSERT_STREQ(key, member.name.GetString()) << where;
            // The path grows with each step, such as name.a[1].c, so a failure names the value it
            // fails at.
            expectSameValue(r, member.value, where + "." + key);
        }
        EXPECT_EQ(r.nextKey(), nullptr) << where;
        break;
    case rapidjson::kArrayType: {
        ASSERT_EQ(r.peekType(), JsonType::Array) << where;
        r.enterArray();
        int index = 0;
        for (const auto& element : v.GetArray()) {
            ASSERT_TRUE(r.nextElement()) << where;
            expectSameValue(r, element, where + "[" + std::to_string(index++) + "]");
        }
        EXPECT_FALSE(r.nextElement()) << where;
        break;
    }
    case rapidjson::kStringType: EXPECT_STREQ(r.readString(), v.GetString()) << where; break;
    case rapidjson::kNumberType: {
        const double want = v.GetDouble(), got = r.readDouble();
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << where << ": " << got << " instead of " << want;
        break;
    }
    case rapidjson::kTrueType:
    case rapidjson::kFalseType: EXPECT_EQ(r.readBool(), v.IsTrue()) << where; break;
    case rapidjson::kNullType: r.readNull(); break;
    }
    // Asserting after each value stops the walk at the first value that left the reader invalid.
    ASSERT_TRUE(r.isValid()) << where;
}

// Parses the text with RapidJSON, then reads it with the token reader in both padding modes. It
// checks whether the index was used, that every value matches, and that nothing follows the root.
void expectSameDocument(const std::string& text, const char* name, bool indexed = true)
{
    rapidjson::Document expected;
    // Full precision makes RapidJSON's doubles exact, so the byte comparison holds the reader to
    // the correctly rounded value.
    expected.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.c_str());
    ASSERT_FALSE(expected.HasParseError()) << name;
    for (const TextPadding padding : kPaddings) {
        Text t(text, padding);
        // The padding mode is passed to the reader as well as used to build the buffer.
        JsonTokenReader r(t.data(), padding);
        r.advance();
        EXPECT_EQ(r.indexed(), indexed) << name;
        expectSameValue(r, expected, name);
        r.advance();
        EXPECT_TRUE(r.isValid()) << name;
        EXPECT_EQ(r.peekType(), JsonType::None) << name;
        // The index reads the text without writing to it.
        if (r.indexed()) {
            EXPECT_EQ(std::string(t.data()), text) << name;
        }
    }
}

// Whichever way a text is tokenised (simdjson's index, or the streaming
// grammar for the texts it turns away, such as those with invalid UTF-8),
// it reads as the same values.
TEST(JsonTokenReader, ReadsTheValuesOfAParsedDocument)
{
    const struct {
        const char* name;
        std::string text;
        bool indexed = true;
    } cases[] = {
        {"keys_after_nested_containers", R"({"a":{"b":[1,{"c":"d"}],"e":"f"},"g":[],"h":{},"i":"j"})"},
        {"strings_in_arrays_in_objects", R"([{"k":"v"},"s",{"x":["y",{"z":null}],"w":[["u"]],"t":"q"}])"},
        {"root_string", R"("abc")"},
        {"root_number", "-12.5e-3"},
        {"literals", R"({"t":true,"f":false,"n":null,"a":[true,false,null]})"},
        {"escapes_and_nul", R"({"n\u0000m":"a\u0000b","e\u00e9":"\ud83d\ude00\n"})"},
        {"duplicate_keys", R"({"a":1,"a":"two"})"},
        {"integer_classes",
         "[0,-0,4294967295,4294967296,2147483647,-2147483648,-2147483649,18446744073709551615,"
         "-9223372036854775808,9223372036854775808]"},
        {"invalid_utf8_in_a_string", "{\"nm\":\"a\xff\xfe b\"}", false},
    };
    // The invalid UTF-8 case is the only one expected to fall back from the index to the grammar.
    for (const auto& c : cases) expectSameDocument(c.text, c.name, c.indexed);
}

TEST(JsonTokenReader, TextsDeeperThanTheIndexAreReadByTheGrammar)
{
    const struct {
        int depth;
        bool indexed;
    } cases[] = {{4000, true}, {5000, false}};
    for (const auto& c : cases) {
        // depth brackets, one string, then depth closing brackets; at 4000 the index is used, at
        // 5000 the reader falls back to the grammar.
        Text t(std::string(size_t(c.depth), '[') + "\"in\"" + std::string(size_t(c.depth), ']'));
        JsonTokenReader r(t.data());
        r.advance();
        EXPECT_EQ(r.indexed(), c.indexed) << c.depth;
        for (int i = 0; i < c.depth; ++i) ASSERT_TRUE(r.enterArray()) << i;
        EXPECT_STREQ(r.readString(), "in");
        // Each nextElement consumes one closing bracket, unwinding one level per call.
        for (int i = 0; i < c.depth; ++i) ASSERT_FALSE(r.nextElement()) << i;
        r.advance();
        EXPECT_TRUE(r.isValid()) << c.depth;
    }
}

TEST(JsonTokenReader, ReadsTheValuesOfLargeAnimations)
{
    for (const char* file : {"lottie-web/bm_ronda.json", "lottie-android/lottiefiles/books.json"}) {
        // An empty result fails the case before any comparison is made.
        const std::string text = testing::readFile(testing::corpusPath(file));
        ASSERT_FALSE(text.empty()) << file;
        expectSameDocument(text, file);
    }
}

// Numbers and errors pass through the token record and the load report
// unchanged: every form of number reads back to the double a JSON document
// holds (a different last bit moves a keyframe), every broken text is
// reported with the grammar's message at the grammar's byte.
TEST(JsonTokenReader, NumbersAndGrammarErrorsMatchRapidJson)
{
    const char* texts[] = {
        // numbers of every form and at every conversion boundary
        "0",
        "-0",
        "-0.0",
        "7",
        "0.833",
        "0.167",
        "-12.345e2",
        "1E-5",
        "1e+2",
        "8.5",
        "4294967295",
        "4294967296",
        "2147483647",
        "-2147483648",
        "-2147483649",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "1e308",
        "1.7976931348623157e308",
        "5e-324",
        "2.2250738585072014e-308",
        "1e22",
        "1e23",
        "0.000001e-400",
        "1e-2147483648",
        "12345678901234567890.123e5",
        "0.1234567890123456789012345",
        "3.141592653589793238462643383279",
        // broken texts: each error and where it is reported
        "",
        " ",
        "]",
        "x",
        "-",
        "-x",
        "01",
        "1.",
        "1.e",
        "1e",
        "1e+",
        "1e309",
        "1e400",
        "[tru]",
        "[nul]",
        "[fals]",
        "[1,]",
        "[1 2]",
        "[1",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{1:2}",
        "{\"a\":}",
        "{\"a\":1 \"b\"}",
        "{\"a\"",
        "[] x",
        "\"abc",
        "\"a\tb\"",
        "\"\\x\"",
        "\"\\uzzzz\"",
        "\"\\ud800\"",
        "\"\\ud800\\u0041\"",
        "[\"a\\u0000b\", 1.5e3]",
        "{\"a\":[{\"b\":\"\\n\\\"\\uDBFF\\uDFFF\"}]}",
    };
    // Each text is parsed by RapidJSON and read by the reader in both padding modes. A number root
    // has its double compared byte for byte; any other root is skipped. Validity must agree with
    // RapidJSON, and for a broken text the report's reason and byte offset must equal RapidJSON's.
    for (const char* text : texts)
        for (const TextPadding padding : kPaddings) {
            rapidjson::Document expected;
            expected.Parse<rapidjson::kParseIterativeFlag>(text);
            Text t(text, padding);
            JsonTokenReader r(t.data(), padding);
            r.advance();
            if (expected.IsNumber()) {
                const double want = expected.GetDouble(), got = r.readDouble();
                EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text << ": " << got << " instead of " << want;
            } else {
                r.skipValue();
            }
            r.advance();
            ASSERT_EQ(r.isValid(), !expected.HasParseError()) << text;
            // Valid texts have no error report to compare.
            if (r.isValid()) continue;
            LoadReport report;
            r.describeError(report);
            std::string message = rapidjson::GetParseError_En(expected.GetParseError());
            // RapidJSON's English message starts with a capital and ends with a full stop; the
            // reader's reason has neither, so the first letter is lowered and the last character
            // dropped.
            message[0] = char(std::tolower(static_cast<unsigned char>(message[0])));
            message.pop_back(); // the final full stop
            EXPECT_EQ(std::string(report.reason), message) << text;
            EXPECT_EQ(report.byteOffset, int64_t(expected.GetErrorOffset())) << text;
        }
}

TEST(JsonTokenReader, DeepNestingNeedsNoCallStack)
{
    // Exactly kMaxDepth levels must still read, so the bound itself is accepted.
    const int depth = int(JsonTokenReader::kMaxDepth);
    std::string s(depth, '[');
    s += std::string(depth, ']');
    Text t(s);
    JsonTokenReader r(t.data());
    r.advance();
    r.skipValue();
    r.advance();
    EXPECT_TRUE(r.isValid());

    // One closing bracket short, so the text ends while the outermost array is still open and
    // skipValue fails.
    Text unbalanced(std::string(depth, '[') + std::string(depth - 1, ']'));
    JsonTokenReader u(unbalanced.data());
    u.advance();
    u.skipValue();
    EXPECT_FALSE(u.isValid());
}

// What a text costs to read is bounded: a text holding more values than the
// record's budget, or nesting deeper than the grammar's bound, is refused
// before any of it is read, with the limit named in the report. The same
// text within the budget reads whole. Tokens take 1 word (structure,
// strings), 2 (32-bit integers) or 3 (doubles, 64-bit integers).
TEST(JsonTokenReader, TextsBeyondTheReadersBudgetsAreRefused)
{
    // Each element 1 takes 2 words and the two brackets 1 each: 2 + 1000 * 2 = 2002 words, so a
    // budget of 2002 reads whole and 2001 is refused.
    std::string numbers = "[";
    for (int i = 0; i < 1000; ++i) numbers += i ? ",1" : "1";
    numbers += "]"; // 2 + 1000 * 2 words
    // Each 0.5 takes 3 words: 2 + 3000 = 3002.
    std::string doubles = "[";
    for (int i = 0; i < 1000; ++i) doubles += i ? ",0.5" : "0.5";
    doubles += "]"; // 2 + 1000 * 3 words
    // Each {} takes 2 words, one for each brace: 2 + 2000 = 2002.
    std::string empties = "[";
    for (int i = 0; i < 1000; ++i) empties += i ? ",{}" : "{}";
    empties += "]"; // 2 + 1000 * 2 words
    // One level past kMaxDepth, given the largest budget so that only nesting can trip.
    const std::string deep =
        std::string(JsonTokenReader::kMaxDepth + 1, '[') + std::string(JsonTokenReader::kMaxDepth + 1, ']');
    const struct {
        const char* name;
        const std::string& text;
        size_t budget;
        LoadLimit limit; // 0: reads whole
    } cases[] = {
        {"numbers within", numbers, 2002, LoadLimit(0)},
        {"numbers over", numbers, 2001, LoadLimit::ValueBudget},
        {"doubles within", doubles, 3002, LoadLimit(0)},
        {"doubles over", doubles, 3001, LoadLimit::ValueBudget},
        {"containers within", empties, 2002, LoadLimit(0)},
        {"containers over", empties, 2001, LoadLimit::ValueBudget},
        {"nesting over", deep, JsonTokenReader::kMaxRecordWords, LoadLimit::NestingDepth},
    };
    for (const auto& c : cases)
        for (TextPadding padding : kPaddings) {
            Text t(c.text, padding);
            // The third argument is the budget in record words.
            JsonTokenReader r(t.data(), padding, c.budget);
            if (c.limit == LoadLimit(0)) {
                ASSERT_TRUE(r.advance()) << c.name;
                r.skipValue();
                r.advance();
                EXPECT_TRUE(r.isValid()) << c.name;
                continue;
            }
            // Nothing recorded before the limit is handed out.
            EXPECT_FALSE(r.advance()) << c.name;
            EXPECT_EQ(r.peekType(), JsonType::None) << c.name;
            LoadReport report;
            r.describeError(report);
            EXPECT_TRUE(report.refused()) << c.name;
            // limits must hold only the one limit the case names.
            EXPECT_EQ(report.limits, uint32_t(c.limit)) << c.name << ": " << report.reason;
        }
}

TEST(JsonTokenReader, TextsBeyondTheSizeLimitAreRejected)
{
    // "[0,0,...]" padded with spaces to one byte over the limit.
    std::vector<char> big(JsonTokenReader::kMaxTextLength + 2, ' ');
    big[0] = '[';
    big[1] = '0';
    big[2] = ']';
    // The text runs kMaxTextLength + 1 bytes before this terminator, one over the limit, though
    // "[0]" at its start is valid JSON.
    big.back() = '\0';
    JsonTokenReader r(big.data());
    EXPECT_FALSE(r.advance());
    EXPECT_FALSE(r.isValid());
}

} // namespace
} // namespace brix
