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

#include <zip.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string zipOf(const Entries& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    zip_source_keep(source);
    for (const auto& [name, data] : entries)
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, data.data(), data.size(), 0), 0);
    zip_close(archive);
    std::string bytes;
    zip_source_open(source);
    zip_source_seek(source, 0, SEEK_END);
    bytes.resize(size_t(zip_source_tell(source)));
    zip_source_seek(source, 0, SEEK_SET);
    zip_source_read(source, &bytes[0], bytes.size());
    zip_source_close(source);
    zip_source_free(source);
    zip_error_fini(&error);
    return bytes;
}

std::string gzipOf(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A w x h composition filled with one colour ("r,g,b" in 0..1).
std::string solidDocument(int w, int h, const std::string& rgb)
{
    return "{\"v\":\"5.7.0\",\"fr\":10,\"ip\":0,\"op\":10,\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) +
           ",\"layers\":[{\"ty\":4,\"ind\":1,\"ip\":0,\"op\":10,\"st\":0,\"ks\":{},\"shapes\":[{\"ty\":\"rc\",\"p\":{\"a\":0,\"k\":[" +
           std::to_string(w / 2) + "," + std::to_string(h / 2) + "]},\"s\":{\"a\":0,\"k\":[" + std::to_string(w) + "," +
           std::to_string(h) + "]},\"r\":{\"a\":0,\"k\":0}},{\"ty\":\"fl\",\"c\":{\"a\":0,\"k\":[" + rgb +
           ",1]},\"o\":{\"a\":0,\"k\":100}}]}]}";
}

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Png decodePng(const std::string& path)
{
    Png png;
    int channels = 0;
    if (unsigned char* pixels = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4)) {
        png.rgba.assign(pixels, pixels + size_t(png.width) * png.height * 4);
        stbi_image_free(pixels);
    }
    return png;
}

class BrixInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brix-input-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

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

    const Outcome info = brix({"info", archive, "--animation", "square"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("40 x 40"), std::string::npos) << info.out;
    const Outcome sheet = brix({"sheet", archive, "--animation", "square", "-o", dir + "/sheet.png", "--count", "2"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;

    const Outcome unknown = brix({"render", archive, "--animation", "round", "-o", dir + "/x.png"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("'round'"), std::string::npos) << unknown.err;
    spit(dir + "/plain.json", solidDocument(8, 8, "1,1,1"));
    const Outcome plain = brix({"render", dir + "/plain.json", "--animation", "wide", "-o", dir + "/x.png"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("archive"), std::string::npos) << plain.err;
    EXPECT_EQ(slurp(dir + "/x.png"), "");
}

TEST_F(BrixInput, GzipStickersRender)
{
    spit(dir + "/sticker.tgs", gzipOf(solidDocument(512, 512, "0,1,0")));
    const Outcome run = brix({"render", dir + "/sticker.tgs", "-o", dir + "/s.png", "--size", "32x32"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = decodePng(dir + "/s.png");
    ASSERT_EQ(png.width, 32);
    EXPECT_EQ(png.rgba[1], 255);
    EXPECT_EQ(png.rgba[3], 255);
}

} // namespace
