// The brix command end to end: the built executable run on files, as a user
// runs it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <rapidjson/document.h>
#include <webp/decode.h>
#include <webp/demux.h>

extern "C" {
#include <libavformat/avformat.h>
}

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

#include "support/zip_builder.h"

// Passed to posix_spawn, so each brix run inherits the test's own environment, including any
// BRIX_MODULE setting.
extern char** environ;

namespace {

// The tests expect this sample to be 200 × 200, with 61 frames at 30 frames per second lasting
// 2.000 s.
const std::string kSample = BRIX_SOURCE_DIR "/examples/sample.json";

// status stays -1 when brix could not be started; otherwise it is the exit code, or 128 plus the
// number of the signal that ended it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, which several tests use to tell that nothing
// was written.
std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Writes through a temporary stream, and a failed write is not reported.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each test gets its own scratch folder under /tmp, made in SetUp and removed with all its
// contents in TearDown, so files() sees only what this test wrote.
class BrixCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so `pattern` holds the folder's name afterwards.
        char pattern[] = "/tmp/brix-command-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The folder name is single-quoted for the shell.
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Starts brix with args in the background, output discarded.
    pid_t start(const std::vector<std::string>& args)
    {
        // The child's standard input, output and error all go to /dev/null. The caller gets the
        // pid, or -1 when spawning failed, and must signal and reap the process itself.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        std::vector<std::string> all = {BRIX_COMMAND};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // posix_spawn wants mutable char pointers; these point into `all`, which must outlive the
        // spawn call.
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, BRIX_COMMAND, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Runs brix with args; stdinPath (if any) becomes its standard input.
    Outcome brix(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null")
    {
        // Output and error go to files whose names begin with a dot, so files() never lists them,
        // and both are deleted once they have been read.
        const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all = {BRIX_COMMAND};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        Outcome run;
        pid_t pid;
        if (posix_spawn(&pid, BRIX_COMMAND, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // waitpid blocks until brix ends; a run ended by a signal reports 128 plus the
            // signal's number, as a shell would.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = slurp(outPath);
        run.err = slurp(errPath);
        unlink(outPath.c_str());
        unlink(errPath.c_str());
        return run;
    }

    // Names in the scratch directory (nothing half-written may stay behind).
    std::vector<std::string> files() const
    {
        // Skips every name that starts with a dot, which hides '.', '..' and the captured output
        // files; the order is whatever readdir returns.
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string dir;
};

// Width and height stay 0 and rgba stays empty when the file is missing or not an image; several
// tests check for width 0 to show that a file was not written.
struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Png decodePng(const std::string& path)
{
    Png png;
    int channels = 0;
    // The last argument asks stb_image for four channels, whatever the file holds; `channels`
    // receives the file's own count and is not used.
    unsigned char* pixels = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    if (pixels) {
        png.rgba.assign(pixels, pixels + size_t(png.width) * png.height * 4);
        stbi_image_free(pixels);
    }
    return png;
}

// ok is set only when the decoder delivered as many frames as the file declares.
struct Animated {
    bool ok = false;
    int width = 0, height = 0, frames = 0;
    int durationMs = 0; // end of the last frame
};

Animated decodeWebp(const std::string& path)
{
    Animated result;
    const std::string bytes = slurp(path);
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // The decoder reads from `bytes`, which stays alive until WebPAnimDecoderDelete.
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return result;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    result.width = int(info.canvas_width);
    result.height = int(info.canvas_height);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* pixels;
        int timestamp;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        ++result.frames;
        // Each timestamp is the end time of the frame just decoded, so the last one is the whole
        // duration.
        result.durationMs = timestamp;
    }
    result.ok = result.frames == int(info.frame_count);
    WebPAnimDecoderDelete(decoder);
    return result;
}

// A GIF as a viewer shows it: every frame composited over what the
// previous ones left, with their disposal.
struct GifPlayback {
    bool ok = false;
    int width = 0, height = 0;
    // Each entry is a copy of the whole canvas after that frame was drawn and before its disposal.
    std::vector<std::vector<uint32_t>> frames; // 0 where transparent, else 0xFF000000 | RGB
    // One delay per frame, in hundredths of a second.
    std::vector<int> delaysCs;
};

GifPlayback playGif(const std::string& path)
{
    GifPlayback result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return result;
    if (DGifSlurp(gif) == GIF_OK) {
        result.ok = true;
        result.width = gif->SWidth;
        result.height = gif->SHeight;
        std::vector<uint32_t> canvas(size_t(gif->SWidth) * gif->SHeight, 0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            // These defaults hold for a frame without a graphics control block: no disposal, no
            // delay and no transparent colour.
            GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            DGifSavedExtensionToGCB(gif, i, &control);
            result.delaysCs.push_back(control.DelayTime);
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            // A frame's own colour table takes precedence over the global one.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[y * d.Width + x];
                    // Transparent or out-of-table indices leave whatever earlier frames put there,
                    // which is how pixels that do not change carry over.
                    if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
                    const GifColorType c = map->Colors[index];
                    canvas[size_t(d.Top + y) * gif->SWidth + d.Left + x] =
                        0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                }
            // The frame is recorded before its disposal, as a viewer shows it; only disposal to
            // background clears its rectangle to 0 for the next frame, and every other mode keeps
            // the canvas.
            result.frames.push_back(canvas);
            if (control.DisposalMode == DISPOSE_BACKGROUND)
                for (int y = 0; y < d.Height; ++y)
                    for (int x = 0; x < d.Width; ++x) canvas[size_t(d.Top + y) * gif->SWidth + d.Left + x] = 0;
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

Animated decodeGif(const std::string& path)
{
    Animated result;
    const GifPlayback play = playGif(path);
    result.ok = play.ok;
    result.width = play.width;
    result.height = play.height;
    result.frames = int(play.frames.size());
    // Centiseconds to milliseconds: ten frames of 3 cs give 300 ms.
    for (int delay : play.delaysCs) result.durationMs += delay * 10;
    return result;
}

// Peak signal to noise ratio of a GIF frame against a PNG on white.
double psnrOnWhite(const std::vector<uint32_t>& gif, const Png& png)
{
    // The PNG must have as many pixels as the GIF frame; the caller asserts this before calling.
    double squares = 0;
    for (size_t p = 0; p < gif.size(); ++p)
        for (int c = 0; c < 3; ++c) {
            const int alpha = png.rgba[p * 4 + 3];
            const int expected = (png.rgba[p * 4 + size_t(c)] * alpha + 255 * (255 - alpha) + 127) / 255;
            // A GIF pixel of 0 is transparent and shows as white 255. The shift 16 − 8c picks red,
            // green and blue for c = 0, 1 and 2. Each PNG channel is flattened onto white with
            // rounding: red 0 at alpha 128 gives (0 + 255 × 127 + 127) / 255 = 127.
            const int shown = gif[p] ? int(gif[p] >> (16 - 8 * c)) & 255 : 255;
            squares += double(expected - shown) * (expected - shown);
        }
    const double mse = squares / (3.0 * double(gif.size()));
    // Identical pictures give 99 dB instead of an infinite ratio.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Frame 4 in `directory` gives directory + "/frame_0004.png", the names the tests expect brix to
// write into a folder output.
std::string framePath(const std::string& directory, size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04zu.png", i);
    return directory + name;
}

// A red square crossing a transparent canvas: frames per second, last frame
// and opacity as given.
std::string movingSquare(int fps, int lastFrame, int opacity = 100)
{
    // A 40 × 40 document with a 16 × 16 red rectangle whose centre moves from (0, 20) at frame 0
    // to (40, 20) at `lastFrame`, with linear easing handles; the layer is visible over the same
    // 0..lastFrame span.
    return "{\"v\":\"5.7.0\",\"fr\":" + std::to_string(fps) + ",\"ip\":0,\"op\":" + std::to_string(lastFrame) +
           ",\"w\":40,\"h\":40,\"layers\":[{\"ty\":4,\"ind\":1,\"ip\":0,\"op\":" + std::to_string(lastFrame) +
           ",\"st\":0,\"ks\":{\"o\":{\"a\":0,\"k\":" + std::to_string(opacity) +
           "},\"p\":{\"a\":1,\"k\":[{\"t\":0,\"s\":[0,20],\"i\":{\"x\":1,\"y\":1},\"o\":{\"x\":0,\"y\":0}},{\"t\":" +
           std::to_string(lastFrame) +
           ",\"s\":[40,20]}]}},\"shapes\":[{\"ty\":\"rc\",\"p\":{\"a\":0,\"k\":[0,0]},"
           "\"s\":{\"a\":0,\"k\":[16,16]},\"r\":{\"a\":0,\"k\":0}},{\"ty\":\"fl\",\"c\":{\"a\":0,\"k\":[1,0,0,1]},"
           "\"o\":{\"a\":0,\"k\":100}}]}]}";
}

// A dotLottie archive whose manifest names one animation, "sample", stored under
// animations/sample.json.
std::string makeArchive(const std::string& document)
{
    return brix::testing::zipArchive(
        {{"manifest.json", "{\"animations\":[{\"id\":\"sample\"}]}"}, {"animations/sample.json", document}});
}

TEST_F(BrixCommand, InfoReportsTheAnimationsFigures)
{
    const std::string archive = dir + "/sample.lottie";
    spit(archive, makeArchive(slurp(kSample)));
    spit(dir + "/stdin.json", slurp(kSample));
    const std::vector<std::vector<std::string>> invocations = {{"info", kSample}, {"info", archive}, {"info", "-"}};
    for (const auto& args : invocations) {
        const Outcome run = brix(args, dir + "/stdin.json");
        EXPECT_EQ(run.status, 0) << args[1] << ": " << run.err;
        EXPECT_NE(run.out.find("200 x 200"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("61"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("30 fps"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("2.000 s"), std::string::npos) << run.out;
    }
}

// A frame far past the sample's 61 is accepted, as is the --frame=N spelling. Afterwards files()
// must hold exactly the two PNGs and nothing temporary.
TEST_F(BrixCommand, RenderWritesAPngOfTheRequestedSize)
{
    const std::string own = dir + "/own.png", sized = dir + "/sized.png";
    ASSERT_EQ(brix({"render", kSample, "-o", own, "--frame", "30"}).status, 0);
    const Outcome run = brix({"render", kSample, "-o", sized, "--size", "64x32", "--frame=1000"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png a = decodePng(own), b = decodePng(sized);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 200);
    EXPECT_EQ(b.width, 64);
    EXPECT_EQ(b.height, 32);
    EXPECT_EQ(files().size(), 2u);
}

// Exit status 1 marks an input that cannot be read or loaded, or an output that cannot be written;
// status 2 marks a bad command line.
TEST_F(BrixCommand, FailuresExplainThemselvesAndLeaveNoFile)
{
    const std::string garbage = dir + "/garbage.json", fakeZip = dir + "/broken.lottie";
    spit(garbage, "{\"this is\": not json");
    // Starts with a ZIP local-header signature and then stops, so it reads as a broken archive
    // rather than as JSON.
    spit(fakeZip, std::string("PK\x03\x04", 4) + "truncated");
    const std::string out = dir + "/out.png";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // --scale 500 on the 200 × 200 sample asks for 100000 × 100000; WebP sides above 16383 are
    // refused; an output path ending in '/' asks for a folder of frames.
    const Case cases[] = {
        {{"render", dir + "/missing.json", "-o", out}, 1, "missing.json: cannot read"},
        {{"render", garbage, "-o", out}, 1, "garbage.json: not a valid Lottie document: invalid value (at this is"},
        {{"render", fakeZip, "-o", out}, 1, "broken.lottie: not a supported dotLottie archive"},
        {{"info", garbage}, 1, "not a valid Lottie document"},
        {{"render", kSample, "-o", out, "--size", "0x10"}, 2, "bad size '0x10'"},
        {{"render", kSample, "-o", out, "--size", "big"}, 2, "bad size 'big'"},
        {{"render", kSample, "-o", out, "--size", "99999x10"}, 2, "bad size"},
        {{"render", kSample, "-o", out, "--frame", "-3"}, 2, "bad frame '-3'"},
        {{"render", kSample, "-o", dir + "/no/such/dir/out.png"}, 1, "cannot write"},
        {{"render", kSample, "-o", dir + "/no/such/dir/out.webp", "--frames", "0..2"}, 1, "cannot write"},
        {{"render", kSample, "-o", dir + "/no/such/dir/out.gif", "--frames", "0..2"}, 1, "cannot write"},
        {{"render", kSample, "-o", dir + "/no/such/dir/", "--frames", "0..2"}, 1, "cannot create the directory"},
        {{"render", kSample}, 2, "-o"},
        {{"render", kSample, "-o", out, "--colour", "red"}, 2, "unknown option --colour"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"render", kSample, "-o", dir + "/a.webp", "--frames", "50..70"}, 2, "outside the animation"},
        {{"render", kSample, "-o", dir + "/a.webp", "--frames", "9..3"}, 2, "bad frame range '9..3'"},
        {{"render", kSample, "-o", out, "--frames", "1..5"}, 2, "a PNG holds one frame"},
        {{"render", kSample, "-o", dir + "/a.tiff"}, 2, "unknown output kind"},
        {{"render", kSample, "-o", dir + "/a.gif", "--fps", "0"}, 2, "bad frame rate '0'"},
        {{"render", kSample, "-o", out, "--background", "#12345"}, 2, "bad colour '#12345'"},
        {{"render", kSample, "-o", out, "--size", "9x9", "--scale", "2"}, 2, "not both"},
        {{"render", garbage, "-o", dir + "/a.gif"}, 1, "not a valid Lottie document"},
        {{"sheet", kSample, "-o", dir + "/s.png", "--count", "0"}, 2, "bad count '0'"},
        {{"bench", dir + "/missing.json"}, 1, "cannot read"},
        {{"render", kSample, "-o", dir + "/a.webp", "--quality", "101"}, 2, "bad quality '101'"},
        {{"render", kSample, "-o", dir + "/a.webp", "--quality", "50", "--lossless"}, 2, "not both"},
        {{"render", kSample, "-o", dir + "/a.webp", "--size", "16384x16"}, 2, "at most 16383"},
        {{"render", kSample, "-o", dir + "/a.gif", "--dither", "lots"}, 2, "bad dither 'lots'"},
        {{"render", kSample, "-o", out, "--scale", "500"}, 2, "cannot draw at 100000x100000"},
        {{"render", kSample, "-o", dir + "/a.gif", "-j", "0"}, 2, "bad thread count '0'"},
        {{"sheet", kSample, "-o", dir + "/s.jpg"}, 2, "unknown sheet kind"},
        {{"render", kSample, "-o", "-"}, 2, "standard output needs --format"},
        {{"render", kSample, "-o", "-", "--format", "tiff"}, 2, "bad format 'tiff'"},
        {{"render", kSample, kSample, "-o", dir + "/one.gif"}, 2, "several inputs need an output folder"},
        {{"render", kSample, kSample, "-o", dir + "/many/"}, 2, "several inputs need --format"},
    };
    for (const Case& c : cases) {
        const Outcome run = brix(c.args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Every failure must print exactly one line on standard error, and it must begin with
        // "brix: ".
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("brix: ", 0), 0u) << run.err;
        EXPECT_EQ(files().size(), 2u) << c.message; // only the two inputs
    }
}

// info --why reports, line by line, whether a file loads and, if not, the reason and the place; a
// file that does not load makes it exit with 1.
TEST_F(BrixCommand, InfoWhySaysWhetherAFileLoadsAndWhyNot)
{
    const std::string sample = slurp(kSample);
    const std::string truncated = dir + "/truncated.json", wrongType = dir + "/wrong.json";
    // Cuts the text four bytes into "layers", leaving it inside an unclosed string; the expected
    // error position is that cut, which is the file's length.
    spit(truncated, sample.substr(0, sample.find("\"layers\"") + 4));
    std::string wrong = sample;
    // Wraps the first "w" value in quotes: one quote just after "w": and one before the comma that
    // ends the number. The first insert leaves the position of "w": unchanged, so the second find
    // locates the same member.
    wrong.replace(wrong.find("\"w\":") + 4, 0, "\"");
    wrong.insert(wrong.find(',', wrong.find("\"w\":")), "\"");
    spit(wrongType, wrong);
    struct Case {
        std::string file;
        int status;
        std::vector<std::string> lines;
    };
    // The position expected for the wrong type is find("\"w\":") + 5, the byte just after the
    // inserted opening quote.
    const Case cases[] = {
        {truncated,
         1,
         {"loads        no", "reason       missing a closing quotation mark",
          "at           assets, near byte " + std::to_string(sample.find("\"layers\"") + 4)}},
        {wrongType,
         1,
         {"loads        no", "reason       expected a 32-bit integer, found a string",
          "at           w, near byte " + std::to_string(wrong.find("\"w\":") + 5)}},
        {kSample, 0, {"loads        yes", "limits met   none"}},
    };
    for (const Case& c : cases) {
        const Outcome run = brix({"info", c.file, "--why"});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
}

// One render of each kind: an animated WebP of the whole sample, a GIF of part of it at half
// scale, and a PNG folder resampled to 15 frames per second.
TEST_F(BrixCommand, RendersAnimationsInEveryOutputKind)
{
    // The sample has 61 frames at 30 frames per second.
    const std::string webp = dir + "/a.webp", gif = dir + "/a.gif", seq = dir + "/seq";
    // With no --frames, the whole animation is written.
    Outcome run = brix({"render", kSample, "-o", webp, "--size", "50x40", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Animated w = decodeWebp(webp);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.width, 50);
    EXPECT_EQ(w.height, 40);
    // 61 frames from in-point to out-point; the last is the next loop's first.
    EXPECT_EQ(w.frames, 60);
    // 60 frames at 30 per second end at 2000 ms.
    EXPECT_EQ(w.durationMs, 2000);

    // Frames 10..19 inclusive are 10 frames; scale 0.5 halves 200 × 200 to 100 × 100; at 30 per
    // second they last 10 / 30 s ≈ 333 ms.
    run = brix({"render", kSample, "-o", gif, "--frames", "10..19", "--scale", "0.5", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Animated g = decodeGif(gif);
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.width, 100);
    EXPECT_EQ(g.height, 100);
    EXPECT_EQ(g.frames, 10);
    EXPECT_NEAR(g.durationMs, 333, 10);

    // Resampled to 15 frames per second: every other frame.
    run = brix({"render", kSample, "-o", seq + "/", "--frames", "0..9", "--fps", "15", "--size", "20x20"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Frames 0..9 at half the rate leave 5 written frames, numbered 0000 to 0004; 0005 must not
    // exist, so its decoded width is 0.
    for (const char* name : {"frame_0000.png", "frame_0004.png"}) {
        const Png png = decodePng(seq + "/" + name);
        EXPECT_EQ(png.width, 20) << name;
    }
    EXPECT_EQ(decodePng(seq + "/frame_0005.png").width, 0);
}

// GIF frames must match the PNG frames of the same render both as a whole and pixel by pixel in
// the cases GIF can hold exactly.
TEST_F(BrixCommand, GifFramesMatchThePngFramesAndKeepUnchangedPixels)
{
    // Each example is drawn three ways over frames 0..15: as PNG frames in a folder, as a GIF
    // flattened on white, and as a GIF with transparency.
    for (const char* example : {"sample", "masks_and_mattes", "repeater", "trim_paths"}) {
        SCOPED_TRACE(example);
        const std::string input = BRIX_SOURCE_DIR "/examples/" + std::string(example) + ".json";
        const std::string pngs = dir + "/" + example, onWhite = pngs + ".gif", clear = pngs + "-clear.gif";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-o", pngs + "/"}, {"-o", onWhite, "--background", "white"}, {"-o", clear}}) {
            std::vector<std::string> all = {"render", input, "--size", "64x64", "--frames", "0..15", "--quiet"};
            all.insert(all.end(), args.begin(), args.end());
            const Outcome run = brix(all);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        const GifPlayback white = playGif(onWhite), transparent = playGif(clear);
        ASSERT_EQ(white.frames.size(), 16u);
        ASSERT_EQ(transparent.frames.size(), 16u);
        double total = 0;
        // Keeps every decoded PNG, so the previous frame's pixels are at hand for the check
        // against shimmer.
        std::vector<Png> frames;
        for (size_t i = 0; i < 16; ++i) {
            frames.push_back(decodePng(framePath(pngs, i)));
            const Png& png = frames.back();
            ASSERT_EQ(png.rgba.size(), white.frames[i].size() * 4);
            total += psnrOnWhite(white.frames[i], png);
            for (size_t p = 0; p < white.frames[i].size(); ++p) {
                const unsigned char* c = &png.rgba[p * 4];
                // Pure white and fully opaque or transparent pixels stay so.
                if (c[3] == 255 && c[0] == 255 && c[1] == 255 && c[2] == 255) {
                    ASSERT_EQ(white.frames[i][p], 0xFFFFFFFFu) << "frame " << i << " pixel " << p;
                }
                if (c[3] == 0) {
                    // A fully transparent pixel must be transparent in the clear GIF, and a fully
                    // opaque one must not be; pixels in between are not checked.
                    ASSERT_EQ(transparent.frames[i][p], 0u) << "frame " << i << " pixel " << p;
                }
                if (c[3] == 255) {
                    ASSERT_NE(transparent.frames[i][p], 0u) << "frame " << i << " pixel " << p;
                }
                // A pixel that does not change does not shimmer.
                if (i > 0 && std::equal(c, c + 4, &frames[i - 1].rgba[p * 4])) {
                    ASSERT_EQ(white.frames[i][p], white.frames[i - 1][p]) << "frame " << i << " pixel " << p;
                }
            }
        }
        // The PSNR averaged over the 16 frames must reach 40 dB, so one weaker frame can be offset
        // by the others.
        EXPECT_GE(total / 16, 40.0);
    }
}

// Although the GIF frame rate is capped and delays are rounded to centiseconds, the delays must
// still add up to the animation's length.
TEST_F(BrixCommand, GifDelaysAddUpToTheAnimationsDuration)
{
    struct Case {
        int fps, lastFrame;
        size_t frames; // written: at most 50 per second, the out-point left out
        int centiseconds;
    };
    // At 60 per second, 210 frames last 3.5 s; capped at 50 per second, only every second frame is
    // written, 105 frames of 3.33 cs on average. At 100 per second, 100 frames last 1 s and are
    // halved to 50 frames of 2 cs.
    const Case cases[] = {
        {60, 210, 105, 350}, // every second frame, 3 cs apart on average
        {30, 105, 105, 350}, // 3.33 cs: 3, 3, 4, ...
        {25, 50, 50, 200},
        {100, 100, 50, 100}, // 2 cs, the least browsers play as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        const std::string doc = dir + "/square.json", gif = dir + "/square.gif";
        spit(doc, movingSquare(c.fps, c.lastFrame));
        const Outcome run = brix({"render", doc, "-o", gif, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        const GifPlayback play = playGif(gif);
        ASSERT_TRUE(play.ok);
        EXPECT_EQ(play.frames.size(), c.frames);
        int total = 0;
        for (int delay : play.delaysCs) {
            // Every delay is at least 2 cs, and the sum must land within 1 cs of the length, so
            // per-frame rounding may not accumulate.
            EXPECT_GE(delay, 2);
            total += delay;
        }
        EXPECT_NEAR(total, c.centiseconds, 1);
    }
}

// Frame 5 of 10 puts the square's centre at x 20, so all 16 × 16 = 256 of its pixels fall inside
// the 40 × 40 canvas. A GIF pixel is either opaque or transparent, so half opacity must show as
// some pixels fully red and the rest transparent.
TEST_F(BrixCommand, HalfTransparentContentShowsInGifs)
{
    const std::string doc = dir + "/faint.json", gif = dir + "/faint.gif";
    spit(doc, movingSquare(30, 10, 50));
    ASSERT_EQ(brix({"render", doc, "-o", gif, "--frames", "5..5", "--quiet"}).status, 0);
    const GifPlayback play = playGif(gif);
    ASSERT_EQ(play.frames.size(), 1u);
    size_t shown = 0;
    for (uint32_t c : play.frames[0]) {
        if (!c) continue;
        ++shown;
        EXPECT_EQ(c, 0xFFFF0000u);
    }
    // Half of the 16x16 square's pixels, roughly.
    EXPECT_GT(shown, 16u * 16 * 3 / 10);
    // In integers these bounds are 256 × 3 / 10 = 76 and 256 × 7 / 10 = 179.
    EXPECT_LT(shown, 16u * 16 * 7 / 10);
}

// Every frame of an animated WebP, as straight RGBA.
std::vector<std::vector<uint8_t>> webpFrames(const std::string& path)
{
    std::vector<std::vector<uint8_t>> frames;
    const std::string bytes = slurp(path);
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // MODE_RGBA gives straight, not premultiplied, channels, the same form as the decoded PNG
    // frames.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return frames;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    uint8_t* pixels;
    int timestamp;
    // Each call reuses the decoder's buffer, so every frame is copied out whole before the next
    // one is decoded.
    while (WebPAnimDecoderGetNext(decoder, &pixels, &timestamp))
        frames.emplace_back(pixels, pixels + size_t(info.canvas_width) * info.canvas_height * 4);
    WebPAnimDecoderDelete(decoder);
    return frames;
}

TEST_F(BrixCommand, WebpIsLosslessByDefaultAndLossyWithAQuality)
{
    const std::string pngs = dir + "/frames", lossless = dir + "/lossless.webp", lossy = dir + "/lossy.webp";
    const std::vector<std::string> common = {"render", kSample, "--size", "80x80", "--frames", "0..7", "--quiet", "-o"};
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{pngs + "/"}, {lossless}, {lossy, "--quality", "60"}}) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome run = brix(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The same 8 frames exist as PNGs, as a default WebP and as a WebP at quality 60.
    const auto exact = webpFrames(lossless), approximate = webpFrames(lossy);
    ASSERT_EQ(exact.size(), 8u);
    ASSERT_EQ(approximate.size(), 8u);
    EXPECT_LT(slurp(lossy).size(), slurp(lossless).size());
    for (size_t i = 0; i < 8; ++i) {
        const Png png = decodePng(framePath(pngs, i));
        ASSERT_EQ(png.rgba.size(), exact[i].size());
        double squares = 0;
        for (size_t p = 0; p < png.rgba.size(); p += 4) {
            // Lossless keeps every visible pixel and every alpha exactly.
            const size_t channels = png.rgba[p + 3] ? 4 : 1;
            // Where alpha is 0, c starts at 3 and only alpha is compared; everywhere else all four
            // channels must match.
            for (size_t c = 4 - channels; c < 4; ++c) ASSERT_EQ(exact[i][p + c], png.rgba[p + c]) << i << " " << p;
            // The lossy file is judged on premultiplied values, so colour differences under
            // transparent pixels do not count against it.
            for (size_t c = 0; c < 4; ++c) {
                const double d = double(approximate[i][p + c]) * approximate[i][p + 3] / 255 -
                                 double(png.rgba[p + c]) * png.rgba[p + 3] / 255;
                squares += d * d;
            }
        }
        // 10 log10(255² × samples / squared error) is the PSNR over all channel samples, and it
        // must exceed 30 dB.
        EXPECT_GT(10 * std::log10(255.0 * 255.0 * double(png.rgba.size()) / squares), 30.0) << "frame " << i;
    }
}

TEST_F(BrixCommand, ThreadCountDoesNotChangeTheOutput)
{
    // A PNG folder, a GIF and a WebP, each rendered with one thread and with three, must come out
    // identical byte for byte.
    for (const char* kind : {"frames/", "a.gif", "a.webp"}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> written;
        for (const char* jobs : {"1", "3"}) {
            const std::string out = dir + "/j" + jobs + "-" + kind;
            const Outcome run =
                brix({"render", kSample, "-o", out, "-j", jobs, "--size", "48x48", "--frames", "0..11"});
            ASSERT_EQ(run.status, 0) << run.err;
            std::string bytes = slurp(out);
            // For the folder, the 12 frame files are appended in order, so their contents are
            // compared too.
            for (size_t i = 0; std::string(kind) == "frames/" && i < 12; ++i) bytes += slurp(framePath(out, i));
            written.push_back(bytes);
        }
        // Rules out two equally empty outputs passing as identical.
        EXPECT_GT(written[0].size(), 1000u);
        EXPECT_EQ(written[0], written[1]);
    }
}

// A folder output that already holds other files is refused unless --force is given; with it, old
// frames are replaced and other files are kept.
TEST_F(BrixCommand, DirectoryOutputsNeverMixOldAndNewFrames)
{
    const std::string out = dir + "/frames";
    // The folder holds a file named like a frame and one that is not.
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    spit(out + "/frame_0099.png", "stale");
    spit(out + "/notes.txt", "mine");
    const std::vector<std::string> render = {"render", kSample, "-o", out, "--size", "16x16", "--frames", "0..2"};
    // Without --force the render stops with status 1 and writes no frame.
    Outcome run = brix(render);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds other files"), std::string::npos) << run.err;
    EXPECT_EQ(decodePng(framePath(out, 0)).width, 0);

    std::vector<std::string> forced = render;
    forced.push_back("--force");
    // With --force the three new frames are written, the stale frame_0099.png is removed and
    // notes.txt is kept.
    run = brix(forced);
    ASSERT_EQ(run.status, 0) << run.err;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(decodePng(framePath(out, i)).width, 16);
    EXPECT_EQ(slurp(out + "/frame_0099.png"), ""); // the stale frame is gone
    EXPECT_EQ(slurp(out + "/notes.txt"), "mine");
    EXPECT_EQ(files(), std::vector<std::string>{"frames"}); // no temporary folder left
}

TEST_F(BrixCommand, AnInterruptedRenderLeavesNothingBehind)
{
    // For each output kind, a long render is started in the background and interrupted once its
    // temporary output appears. brix must then exit with 128 + SIGINT and leave the scratch folder
    // empty.
    for (const char* output : {"out.gif", "out.webp", "frames/"}) {
        SCOPED_TRACE(output);
        // Enough frames that the render is still going when the signal comes.
        const pid_t pid = start(
            {"render", kSample, "-o", dir + "/" + output, "--fps", "1000", "--size", "300x300", "-j", "1", "--quiet"});
        ASSERT_GT(pid, 0);
        // Wait for the temporary output to appear: the render has begun.
        bool begun = false;
        // Polls up to 2000 times at 5 ms intervals, about 10 s in all, for a name containing
        // ".tmp-".
        for (int tries = 0; tries < 2000 && !begun; ++tries) {
            for (const std::string& name : files()) begun = begun || name.find(".tmp-") != std::string::npos;
            if (!begun) usleep(5000);
        }
        EXPECT_TRUE(begun);
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        // WIFEXITED requires brix to exit on its own with that code rather than be killed by the
        // signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

struct Video {
    bool ok = false;
    int width = 0, height = 0, frames = 0;
    double fps = 0, seconds = 0;
    std::string codec, alpha;
};

// Only a file with exactly one stream counts as ok; frames are the packets read for stream 0, and
// their durations are summed in the stream's time base.
Video probeVideo(const std::string& path)
{
    Video video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return video;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVStream* stream = format->streams[0];
        video.ok = true;
        video.width = stream->codecpar->width;
        video.height = stream->codecpar->height;
        video.codec = avcodec_get_name(stream->codecpar->codec_id);
        // avg_frame_rate as a double, e.g. 30.0 for 30 frames per second.
        video.fps = av_q2d(stream->avg_frame_rate);
        video.seconds = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
        int64_t ticks = 0;
        // Left empty when the stream carries no alpha_mode tag.
        if (const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0))
            video.alpha = alpha->value;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            video.frames += packet->stream_index == 0;
            ticks += packet->duration;
            av_packet_unref(packet);
        }
        // Animated PNG tells its duration only frame by frame.
        if (video.seconds == 0) video.seconds = double(ticks) * av_q2d(stream->time_base);
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return video;
}

TEST_F(BrixCommand, VideosAndAnimatedPngsHaveTheAnimationsFramesRateAndDuration)
{
    struct Case {
        const char* name;
        const char* size;
        int width, height; // videos' odd sides grow by one
        const char* codec;
        const char* alpha;
    };
    // MP4 rounds the odd 41 × 31 up to 42 × 32, WebM carries alpha and tags it "1", and animated
    // PNG keeps 41 × 31 with no tag.
    const Case cases[] = {
        {"a.mp4", "41x31", 42, 32, "h264", ""},
        {"a.webm", "40x30", 40, 30, "vp9", "1"},
        {"a.apng", "41x31", 41, 31, "apng", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/" + c.name;
        const Outcome run = brix({"render", kSample, "-o", out, "--size", c.size, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Video video = probeVideo(out);
        ASSERT_TRUE(video.ok);
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        EXPECT_EQ(video.frames, 60); // the out-point is the next loop's first frame
        if (video.codec != "apng") {
            EXPECT_DOUBLE_EQ(video.fps, 30.0); // its frames say their own delays
        }
        // 60 frames at 30 per second last 2 s; for animated PNG the figure comes from the summed
        // packet durations.
        EXPECT_NEAR(video.seconds, 2.0, 0.001);
        EXPECT_EQ(video.alpha, c.alpha);
    }
    // An animated PNG's default image is its first frame, exactly.
    ASSERT_EQ(brix({"render", kSample, "-o", dir + "/first.png", "--size", "41x31"}).status, 0);
    // stb_image reads only an animated PNG's default image, so the two decodes must match byte for
    // byte.
    const Png first = decodePng(dir + "/first.png"), animated = decodePng(dir + "/a.apng");
    EXPECT_GT(first.rgba.size(), 0u);
    EXPECT_EQ(animated.rgba, first.rgba);
}

TEST_F(BrixCommand, BatchesRenderEveryFileAndReportFailures)
{
    // The input folder holds two animations and a text file; the trailing '/' makes the output a
    // folder.
    const std::string inputs = dir + "/in", outputs = dir + "/out/";
    ASSERT_EQ(mkdir(inputs.c_str(), 0777), 0);
    spit(inputs + "/a.json", slurp(kSample));
    spit(inputs + "/b.json", movingSquare(30, 10));
    spit(inputs + "/notes.txt", "not an animation");
    struct Case {
        std::vector<std::string> inputs;
        int status;
        std::vector<std::string> written;
    };
    // A folder input renders its two JSON files and passes over notes.txt with status 0; a missing
    // file among three inputs gives status 1, but the other two are still written.
    const Case cases[] = {
        {{inputs}, 0, {"a.gif", "b.gif"}},
        {{inputs + "/a.json", dir + "/missing.json", inputs + "/b.json"}, 1, {"a.gif", "b.gif"}},
    };
    for (const Case& c : cases) {
        // The output folder is removed before each case, so the files found belong to this case.
        const std::string rm = "rm -rf '" + outputs + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        for (const char* a : {"-o", outputs.c_str(), "--format", "gif", "--size", "20x20", "--frames", "0..3"})
            args.push_back(a);
        const Outcome run = brix(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // brix prints one line naming each file it wrote.
        EXPECT_EQ(size_t(std::count(run.out.begin(), run.out.end(), '\n')), c.written.size()) << run.out;
        for (const std::string& name : c.written) {
            EXPECT_NE(run.out.find(name), std::string::npos) << run.out;
            // Frames 0..3 make 4 frames in each GIF.
            EXPECT_EQ(decodeGif(outputs + name).frames, 4) << name;
        }
        if (c.status) {
            EXPECT_NE(run.err.find("missing.json: cannot read"), std::string::npos) << run.err;
        }
    }
}

TEST_F(BrixCommand, WritesToStandardOutput)
{
    // "-o -" with --format writes the file to standard output; the captured bytes are saved and
    // then decoded.
    for (const char* format : {"gif", "webp", "png"}) {
        SCOPED_TRACE(format);
        const Outcome run =
            brix({"render", kSample, "-o", "-", "--format", format, "--size", "24x24", "--frames", "0..0"});
        ASSERT_EQ(run.status, 0) << run.err;
        spit(dir + "/out." + format, run.out);
        if (std::string(format) == "png") {
            EXPECT_EQ(decodePng(dir + "/out.png").width, 24);
        }
        if (std::string(format) == "gif") {
            EXPECT_EQ(decodeGif(dir + "/out.gif").frames, 1);
        }
        if (std::string(format) == "webp") {
            EXPECT_EQ(decodeWebp(dir + "/out.webp").frames, 1);
        }
    }
}

TEST_F(BrixCommand, ReadsStandardInput)
{
    const std::string archive = dir + "/in.lottie";
    spit(archive, makeArchive(slurp(kSample)));
    // The archive becomes brix's standard input, and "-" names that as the input.
    const Outcome run = brix({"render", "-", "-o", dir + "/out.png", "--size", "30x30"}, archive);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decodePng(dir + "/out.png").width, 30);
}

TEST_F(BrixCommand, SheetLaysFramesOutInAGrid)
{
    const std::string sheet = dir + "/sheet.png";
    const Outcome run = brix({"sheet", kSample, "-o", sheet, "--count", "6", "--cols", "3", "--size", "40x30"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = decodePng(sheet);
    // Three columns and two rows of 40x30 frames with 4-pixel gaps.
    EXPECT_EQ(png.width, 3 * 44 + 4);
    // Six frames in three columns make two rows; each cell takes its size plus a 4-pixel gap, with
    // one more gap at the far edge: 3 × 44 + 4 = 136 by 2 × 34 + 4 = 72.
    EXPECT_EQ(png.height, 2 * 34 + 4);
    // The checkerboard is opaque everywhere.
    for (size_t i = 3; i < png.rgba.size(); i += 4) ASSERT_EQ(png.rgba[i], 255);
}

TEST_F(BrixCommand, SheetFormatFollowsTheFileName)
{
    const std::string sheet = dir + "/sheet.webp";
    // Four frames with no --cols; the expected 52 × 52 is a 2 × 2 grid of 20 × 20 cells, 2 × 24 +
    // 4 each way, read from the WebP header alone.
    const Outcome run = brix({"sheet", kSample, "-o", sheet, "--count", "4", "--size", "20x20"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(sheet);
    int width = 0, height = 0;
    ASSERT_TRUE(WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height));
    EXPECT_EQ(width, 2 * 24 + 4);
    EXPECT_EQ(height, 2 * 24 + 4);
}

TEST_F(BrixCommand, BrixModuleNamesTheModuleToLoad)
{
    // A copy of the command alone, away from the module it was built with.
    const std::string copy = dir + "/brix";
    // The executable is copied into the scratch folder alone, away from the libbrix.so built next
    // to it.
    spit(copy, slurp(BRIX_COMMAND));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    const std::string module =
        std::string(BRIX_COMMAND).substr(0, std::string(BRIX_COMMAND).rfind('/')) + "/libbrix.so";
    struct Case {
        const char* module;
        int status;
    };
    // Without BRIX_MODULE the lone copy fails with status 1; naming the built libbrix.so lets it
    // run; naming a path that does not exist fails again. env -u keeps an inherited BRIX_MODULE
    // out of the first case.
    for (const Case& c : {Case{nullptr, 1}, Case{module.c_str(), 0}, Case{"/nonexistent/libbrix.so", 1}}) {
        std::string command = c.module ? "BRIX_MODULE='" + std::string(c.module) + "' " : "env -u BRIX_MODULE ";
        command += "'" + copy + "' info '" + kSample + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << command;
    }
}

TEST_F(BrixCommand, WithoutItsVideoLibraryOnlyVideosFailAndLeaveNoFile)
{
    // A copy of the command with the module but not the video library.
    const std::string copy = dir + "/brix";
    spit(copy, slurp(BRIX_COMMAND));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    const std::string built = std::string(BRIX_COMMAND).substr(0, std::string(BRIX_COMMAND).rfind('/'));
    // This time libbrix.so sits beside the copy, so the command loads; only the video library is
    // absent.
    spit(dir + "/libbrix.so", slurp(built + "/libbrix.so"));
    for (const char* name : {"a.mp4", "a.png"}) {
        SCOPED_TRACE(name);
        const std::string out = dir + "/" + name;
        const std::string command = "env -u BRIX_MODULE '" + copy + "' render '" + kSample + "' -o '" + out +
                                    "' --size 20x20 --quiet 2>'" + dir + "/.err'";
        const int status = std::system(command.c_str());
        const bool video = std::string(name) == "a.mp4";
        // MP4 must fail with status 1, leave no file and say "cannot write the video", while the
        // PNG is still written with status 0.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, video ? 1 : 0);
        EXPECT_EQ(access(out.c_str(), F_OK) == 0, !video);
        if (video) {
            EXPECT_NE(slurp(dir + "/.err").find("cannot write the video"), std::string::npos);
        }
    }
}

TEST_F(BrixCommand, InfoJsonCountsWhatTheDocumentUses)
{
    const std::string doc = dir + "/features.json";
    // A 10 × 10 document over frames 0..10 at 25 per second, with a text layer and a shape layer
    // that uses a blend mode, an expression, merge paths, twist, six effects and four layer
    // styles.
    spit(doc, R"({"v":"5.7.0","w":10,"h":10,"ip":0,"op":10,"fr":25,"layers":[
        {"ty":5,"ind":1,"ks":{},"t":{}},
        {"ty":4,"ind":2,"bm":3,"ks":{"o":{"a":0,"k":100,"x":"value * 2"}},"shapes":[
            {"ty":"gr","it":[{"ty":"rc"},{"ty":"mm","mm":1},{"ty":"tw"},{"ty":"fl"}]}],
         "ef":[{"ty":25,"mn":"ADBE Drop Shadow","ef":[]},{"ty":29,"ef":[]},{"ty":5,"mn":"ADBE Slider Control"},
               {"ty":5,"mn":"Pseudo/rig"},{"ty":5,"mn":"ADBE Motion Blur"},{"ty":5,"mn":"CC Sphere","en":0}],
         "sy":[{"ty":0},{"ty":1},{"ty":7},{"ty":4}]}]})");
    Outcome run = brix({"info", doc, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    ASSERT_TRUE(json.IsObject()) << run.out;
    // Frames 0..10 counted inclusively give 11.
    EXPECT_EQ(json["frames"].GetUint(), 11u);
    EXPECT_EQ(json["frameRate"].GetDouble(), 25.0);
    EXPECT_EQ(json["layers"].GetInt(), 2);
    // The group, rectangle, merge, twist and fill make 5 shapes.
    EXPECT_EQ(json["shapes"].GetInt(), 5);
    std::vector<std::string> unsupported;
    for (const auto& f : json["unsupported"].GetArray()) unsupported.push_back(f.GetString());
    for (const char* feature : {"text layers", "twist", "effect ADBE Motion Blur", "layer style inner glow"})
        EXPECT_NE(std::find(unsupported.begin(), unsupported.end(), feature), unsupported.end()) << feature;
    // Drawn, switched off or drawing nothing by design, so not listed.
    for (const char* feature :
         {"merge paths", "blend modes", "effect ADBE Drop Shadow", "effect ADBE Slider Control", "effect Pseudo/rig",
          "effect CC Sphere", "layer style stroke", "layer style drop shadow", "layer style colour overlay"})
        EXPECT_EQ(std::find(unsupported.begin(), unsupported.end(), feature), unsupported.end()) << feature;
    // Of the six effects only one may be listed, the one required above; the effect marked "en":0
    // is among those switched off.
    EXPECT_EQ(std::count_if(unsupported.begin(), unsupported.end(),
                            [](const std::string& f) { return f.rfind("effect", 0) == 0; }),
              1);

    run = brix({"info", kSample, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    json.Parse(run.out.c_str());
    ASSERT_TRUE(json.IsObject()) << run.out;
    // The sample itself uses nothing unsupported.
    EXPECT_EQ(json["layers"].GetInt(), 3);
    EXPECT_EQ(json["unsupported"].Size(), 0u);
}

#if defined(BRIX_EXPRESSIONS)
TEST_F(BrixCommand, InfoCountsExpressionsAndTheFirstFailure)
{
    const std::string doc = dir + "/expressions.json";
    // Three expressions: opacity's evaluates, rotation's throws once time passes 0.2 s (after
    // frame 5 at 25 per second), and position's is an unfinished array that cannot compile.
    spit(doc, R"({"v":"5.7.0","w":10,"h":10,"ip":0,"op":10,"fr":25,"layers":[
        {"ty":4,"ind":1,"ip":0,"op":10,"ks":{"o":{"a":0,"k":100,"x":"value / 2"},"r":{"a":0,"k":0,"x":"if (time > 0.2) throw new Error('late'); 0"},
         "p":{"a":0,"k":[0,0],"x":"[1, 2"}},"shapes":[{"ty":"rc","s":{"a":0,"k":[4,4]},"p":{"a":0,"k":[5,5]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})");
    Outcome run = brix({"info", doc, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    ASSERT_TRUE(json.IsObject()) << run.out;
    ASSERT_TRUE(json.HasMember("expressions")) << run.out;
    EXPECT_EQ(json["expressions"]["count"].GetUint(), 3u);
    // The unfinished array does not compile; the other throws on later frames.
    EXPECT_EQ(json["expressions"]["failed"].GetUint(), 2u);
    EXPECT_NE(std::string(json["expressions"]["firstError"].GetString()), "");
    // Expressions are counted in their own member and never appear among the unsupported features.
    for (const auto& f : json["unsupported"].GetArray()) EXPECT_STRNE(f.GetString(), "expressions");

    run = brix({"info", doc});
    ASSERT_EQ(run.status, 0) << run.err;
    // The text report gives the same counts and names the kind of the first failure.
    EXPECT_NE(run.out.find("expressions  3, 2 failed (first: SyntaxError"), std::string::npos) << run.out;
}
#endif

TEST_F(BrixCommand, BenchReportsTimesAndMemory)
{
    // Two repeats at 32 × 32; the report must name each of the figures listed below.
    const Outcome run = brix({"bench", kSample, "--size", "32x32", "--repeat", "2", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"load", "median", "worst", "frames/s", "peak memory"})
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
}

TEST_F(BrixCommand, EveryCommandHasHelp)
{
    // Each subcommand's --help exits 0 and prints its own usage line on standard output, and the
    // top-level --help exits 0 too.
    for (const char* command : {"info", "render", "sheet", "bench"}) {
        const Outcome run = brix({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find(std::string("usage: brix ") + command), std::string::npos) << run.out;
    }
    EXPECT_EQ(brix({"--help"}).status, 0);
}

} // namespace
