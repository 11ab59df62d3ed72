// The brix command on input as users have it: archives with several
// animations, gzip-compressed stickers, images stored next to a document.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

#include "support/zip_builder.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Result of one brix run; status stays -1 unless the shell exited normally, and out and err hold
// everything the command wrote to stdout and stderr.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads a whole file as raw bytes; a file that does not exist yields an empty string, which the
// tests use to check that no output was written.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Writes bytes in binary mode, truncating any earlier file of that name.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string zipOf(const Entries& entries) { return brix::testing::zipArchive(entries); }

// Compresses text into a complete gzip stream in one call, for sticker input.
std::string gzipOf(const std::string& text)
{
    z_stream z{};
    // Adding 16 to the 15-bit window selects the gzip wrapper instead of a zlib header; level 9 is
    // the strongest compression.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound, taken after deflateInit2, is large enough that one Z_FINISH call completes the
    // stream, so no output loop is needed.
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Trims the buffer to the bytes actually produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A w x h composition filled with one colour ("r,g,b" in 0..1).
std::string solidDocument(int w, int h, const std::string& rgb)
{
    // A rectangle centred at (w/2, h/2) with size w x h covers the whole frame, e.g. 64 x 32 gives
    // centre (32,16); the fill has alpha 1 and opacity 100, so every pixel is exactly rgb.
    return "{\"v\":\"5.7.0\",\"fr\":10,\"ip\":0,\"op\":10,\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) +
           ",\"layers\":[{\"ty\":4,\"ind\":1,\"ip\":0,\"op\":10,\"st\":0,\"ks\":{},\"shapes\":[{\"ty\":\"rc\",\"p\":{"
           "\"a\":0,\"k\":[" +
           std::to_string(w / 2) + "," + std::to_string(h / 2) + "]},\"s\":{\"a\":0,\"k\":[" + std::to_string(w) + "," +
           std::to_string(h) + "]},\"r\":{\"a\":0,\"k\":0}},{\"ty\":\"fl\",\"c\":{\"a\":0,\"k\":[" + rgb +
           ",1]},\"o\":{\"a\":0,\"k\":100}}]}]}";
}

// Decoded picture; rgba is empty when decoding failed.
struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Png decodePng(const std::string& path)
{
    Png png;
    int channels = 0;
    // Asking for 4 channels makes stb return RGBA whatever the file holds, so the buffer is always
    // width * height * 4 bytes.
    if (unsigned char* pixels = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4)) {
        png.rgba.assign(pixels, pixels + size_t(png.width) * png.height * 4);
        stbi_image_free(pixels);
    }
    return png;
}

// Every test gets a fresh temporary directory that TearDown deletes, so files from one test never
// reach another.
class BrixInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; dir is
        // set only after the directory exists.
        char pattern[] = "/tmp/brix-input-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Runs BRIX_COMMAND through the shell with each argument in single quotes. Output is captured
    // in dot-files inside dir, which each run overwrites. Stdin comes from /dev/null, so the
    // command can never block waiting for input.
    Outcome brix(const std::vector<std::string>& args)
    {
        std::string command = "'" BRIX_COMMAND "'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " >'" + dir + "/.out' 2>'" + dir + "/.err' </dev/null";
        Outcome run;
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = slurp(dir + "/.out");
        run.err = slurp(dir + "/.err");
        return run;
    }

    std::string dir;
};

TEST_F(BrixInput, AnimationOptionPicksAnAnimationOfAnArchive)
{
    // The manifest lists "wide" first, so a render without --animation must pick it.
    const std::string archive = dir + "/two.lottie";
    spit(archive, zipOf({{"manifest.json", R"({"animations":[{"id":"wide"},{"id":"square"}]})"},
                         {"animations/wide.json", solidDocument(64, 32, "1,0,0")},
                         {"animations/square.json", solidDocument(40, 40, "0,0,1")}}));
    struct Case {
        const char* id;
        int width, height;
        unsigned char red, blue;
    } cases[] = {{"", 64, 32, 255, 0}, {"wide", 64, 32, 255, 0}, {"square", 40, 40, 0, 255}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", archive, "-o", dir + "/out.png"};
        if (c.id[0]) args.insert(args.end(), {"--animation", c.id});
        const Outcome run = brix(args);
        ASSERT_EQ(run.status, 0) << c.id << ": " << run.err;
        const Png png = decodePng(dir + "/out.png");
        EXPECT_EQ(png.width, c.width) << c.id;
        EXPECT_EQ(png.height, c.height) << c.id;
        ASSERT_FALSE(png.rgba.empty()) << c.id;
        EXPECT_EQ(png.rgba[0], c.red) << c.id;
        EXPECT_EQ(png.rgba[2], c.blue) << c.id;
    }

    // info and sheet take the same option as render and must resolve the same id.
    const Outcome info = brix({"info", archive, "--animation", "square"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("40 x 40"), std::string::npos) << info.out;
    const Outcome sheet = brix({"sheet", archive, "--animation", "square", "-o", dir + "/sheet.png", "--count", "2"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;

    // An id missing from the manifest fails with status 1, and the message quotes the id.
    const Outcome unknown = brix({"render", archive, "--animation", "round", "-o", dir + "/x.png"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("'round'"), std::string::npos) << unknown.err;
    // --animation on a plain JSON document is refused with status 1 and a message naming archives.
    // Neither failing run may have written x.png, so slurp must find nothing.
    spit(dir + "/plain.json", solidDocument(8, 8, "1,1,1"));
    const Outcome plain = brix({"render", dir + "/plain.json", "--animation", "wide", "-o", dir + "/x.png"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("archive"), std::string::npos) << plain.err;
    EXPECT_EQ(slurp(dir + "/x.png"), "");
}

TEST_F(BrixInput, InfoDescribesAnArchivesLayoutAnimationsAndImages)
{
    // A valid 2x2 PNG, made by the command itself, to store in the archives. Below, cut.png is its
    // first half and text.png is not a PNG at all, so 2 of the 3 images fail to decode.
    spit(dir + "/blue.json", solidDocument(2, 2, "0,0,1"));
    ASSERT_EQ(brix({"render", dir + "/blue.json", "-o", dir + "/blue.png"}).status, 0);
    const std::string png = slurp(dir + "/blue.png");
    struct Case {
        const char* what;
        Entries entries;
        std::vector<std::string> expected;
    } cases[] = {
        {"first layout",
         {{"manifest.json", R"({"animations":[{"id":"wide"},{"id":"square"}]})"},
          {"animations/wide.json", solidDocument(64, 32, "1,0,0")},
          {"animations/square.json", solidDocument(40, 40, "0,0,1")},
          {"images/ok.png", png},
          {"images/cut.png", png.substr(0, png.size() / 2)},
          {"images/text.png", "hello"}},
         {"dotLottie v1", "wide", "64 x 32", "square", "40 x 40", "3 in the archive, 2 cannot be decoded",
          "images/ok.png  2 x 2", "images/cut.png  cannot be decoded",
          "images/text.png  cannot be decoded: not a PNG"}},
        {"second layout",
         {{"manifest.json", R"({"version":"2","animations":[{"id":"main"}]})"},
          {"a/main.json", solidDocument(30, 20, "1,0,0")},
          {"i/x.png", png}},
         {"dotLottie v2", "main", "30 x 20", "1 in the archive\n"}},
        {"no manifest",
         {{"readme.txt", "hi"}, {"pack/scene.json", solidDocument(10, 10, "1,0,0")}},
         {"ZIP without manifest", "scene", "10 x 10"}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same archive path.
        spit(dir + "/a.lottie", zipOf(c.entries));
        const Outcome run = brix({"info", dir + "/a.lottie"});
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        // Each fragment only has to appear somewhere in stdout; order is not checked. A fragment
        // ending in a newline, "1 in the archive\n", also proves that no "cannot be decoded" count
        // follows it.
        for (const std::string& text : c.expected)
            EXPECT_NE(run.out.find(text), std::string::npos) << c.what << ": " << text << "\n" << run.out;
    }
}

TEST_F(BrixInput, GzipStickersRender)
{
    // A 512 x 512 green document, gzipped and given the sticker extension, must be detected by its
    // content.
    spit(dir + "/sticker.tgs", gzipOf(solidDocument(512, 512, "0,1,0")));
    const Outcome run = brix({"render", dir + "/sticker.tgs", "-o", dir + "/s.png", "--size", "32x32"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = decodePng(dir + "/s.png");
    // --size 32x32 scales the output; the green channel and the alpha of the first pixel must both
    // be 255.
    ASSERT_EQ(png.width, 32);
    EXPECT_EQ(png.rgba[1], 255);
    EXPECT_EQ(png.rgba[3], 255);
}

// A 2x2 composition showing one image file over its whole area.
std::string imageDocument(const std::string& folder, const std::string& file)
{
    // The asset's folder and file are spliced into the JSON unescaped, so test values must not
    // contain quotes or backslashes.
    return R"({"v":"5.7.0","w":2,"h":2,"ip":0,"op":10,"fr":10,"assets":[{"id":"im","w":2,"h":2,"u":")" + folder +
           R"(","p":")" + file +
           R"(","e":0}],"layers":[{"ddd":0,"ind":1,"ty":2,"refId":"im","ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0}},"ip":0,"op":10,"st":0}]})";
}

TEST_F(BrixInput, ImagesNextToADocumentAreReadAndMissingOrOutsideOnesNamed)
{
    // The picture: a blue 2x2 PNG the command draws itself.
    spit(dir + "/blue.json", solidDocument(2, 2, "0,0,1"));
    ASSERT_EQ(brix({"render", dir + "/blue.json", "-o", dir + "/blue.png"}).status, 0);
    // Moves the rendered picture into doc/images, beside where the document will be written.
    ASSERT_EQ(std::system(
                  ("mkdir -p '" + dir + "/doc/images' && mv '" + dir + "/blue.png' '" + dir + "/doc/images/'").c_str()),
              0);
    // The same blue picture placed outside doc/, so any case that wrongly read it would show blue
    // instead of the expected transparent pixel.
    spit(dir + "/secret.png", slurp(dir + "/doc/images/blue.png"));

    struct Case {
        const char* what;
        std::string folder, file;
        unsigned char blue;
        const char* warning;
    } cases[] = {
        {"beside the document", "images/", "blue.png", 255, nullptr},
        {"folder without its slash", "images", "blue.png", 255, nullptr},
        {"missing", "images/", "gone.png", 0, "images/gone.png not found"},
        {"climbing out", "images/../../", "secret.png", 0, "leaves the document's folder"},
        {"absolute", dir + "/", "secret.png", 0, "leaves the document's folder"},
    };
    for (const Case& c : cases) {
        spit(dir + "/doc/anim.json", imageDocument(c.folder, c.file));
        const Outcome run = brix({"render", dir + "/doc/anim.json", "-o", dir + "/out.png"});
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        const Png png = decodePng(dir + "/out.png");
        // 2 x 2 RGBA is 16 bytes; blue and alpha are 255 when the image was drawn and 0 when
        // nothing was drawn.
        ASSERT_EQ(png.rgba.size(), 16u) << c.what;
        EXPECT_EQ(png.rgba[2], c.blue) << c.what;
        EXPECT_EQ(png.rgba[3], c.blue) << c.what;
        // An image that cannot be used still lets the render succeed. A warning goes to stderr,
        // and info must still name the file.
        if (c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.what << ": " << run.err;
            const Outcome info = brix({"info", dir + "/doc/anim.json"});
            EXPECT_EQ(info.status, 0) << c.what;
            EXPECT_NE(info.out.find(c.file), std::string::npos) << c.what << ": " << info.out;
        } else {
            // A resolved image must produce no stderr output at all.
            EXPECT_EQ(run.err, "") << c.what;
        }
    }
}

} // namespace
