#include "parser/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace brix {
namespace {

std::string decoded(const char* text)
{
    ByteBuffer b = decodeBase64(text, std::strlen(text));
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(DecodeBase64, DecodesGroupsAndShortLastGroups)
{
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"aGk=", "hi"},
        {"aGk", "hi"},
        {"aG==", "h"},
        {"aG", "h"},
        {"aGVsbG8=", "hello"},
        {"aGVsbG8h", "hello!"},
        {"aGVsbA==", "hell"},
        {"aGVsbA=", "hell"},
        {"aGVsbA", "hell"},
        // The fourth character of a padded last group never contributes.
        {"aGk=", "hi"},
        // A single trailing character gives one byte from it alone.
        {"aGVsbG8hY", std::string("hello!") + char(0x60)},
        {"/", std::string(1, char(0xfc))},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(DecodeBase64, UnderstandsBothAlphabetsAndTreatsOtherCharactersAsZero)
{
    // "+" "-" "." are 62, "/" "_" "," are 63.
    const std::string expected = {char(0xfb), char(0xff), char(0xbf)};
    for (const char* text : {"+/+/", "-_-_", ".,.,", "+_.,"}) EXPECT_EQ(decoded(text), expected) << text;
    // White space and "=" inside the text are not skipped: they count as 0.
    EXPECT_EQ(decoded("A A="), std::string("\x00\x00", 2));
    EXPECT_EQ(decoded("a Gk"), decoded("aAGk"));
    EXPECT_EQ(decoded("====").size(), 1u);
}

TEST(DecodeBase64, LoneLastCharacterReadsNothingBeyondTheText)
{
    // Exactly one character, in its own allocation: ASan flags a read of a
    // second one.
    char* one = static_cast<char*>(std::malloc(1));
    one[0] = 'Q';
    ByteBuffer b = decodeBase64(one, 1);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b.data()[0], 0x40);
    std::free(one);
}

} // namespace
} // namespace brix
