/*
 * Opens the video library at run time and wraps the writer it returns so the library stays loaded
 * until that writer is gone. makeVideoWriter loads the library, looks up its entry point and asks
 * it for a writer. On any failure it fills the error, closes the library and returns null. On
 * success both the library handle and the writer pass to LoadedVideoWriter, whose add and finish
 * only forward.
 */
#include "video_library.h"

#include <dlfcn.h>

#include "library_path.h"

namespace brixtool {
namespace {

// A writer from the video library, holding the library open for as long as
// the writer lives.
class LoadedVideoWriter : public AnimationWriter {
public:
    LoadedVideoWriter(void* library, AnimationWriter* writer) : mLibrary(library), mWriter(writer) {}
    ~LoadedVideoWriter() override
    {
        // The writer's code lives in the library, so the writer is deleted here, before dlclose
        // unmaps that code; left to member destruction it would be deleted after the body had
        // already closed the library.
        mWriter.reset();
        dlclose(mLibrary);
    }
    LoadedVideoWriter(const LoadedVideoWriter&) = delete;
    LoadedVideoWriter& operator=(const LoadedVideoWriter&) = delete;

    bool add(const Picture& picture, uint32_t startMs, std::string* error) override
    {
        return mWriter->add(picture, startMs, error);
    }
    bool finish(uint32_t endMs, std::string* error) override { return mWriter->finish(endMs, error); }

private:
    void* mLibrary;
    std::unique_ptr<AnimationWriter> mWriter;
};

} // namespace

std::unique_ptr<AnimationWriter> makeVideoWriter(const std::string& path, uint32_t width, uint32_t height,
                                                 VideoOptions options, std::string* error)
{
    const std::string libraryFile = libraryPath(kVideoLibraryFile);
    void* library = dlopen(libraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror can return null, and then the message names the library file instead.
        const char* why = dlerror();
        *error = path + ": cannot write the video: " + (why ? why : libraryFile + " does not load");
        return nullptr;
    }
    auto open = reinterpret_cast<OpenVideoWriter>(dlsym(library, "brix_open_video_writer"));
    // A missing entry point and a writer that fails to open both end in the same error below.
    AnimationWriter* writer = open ? open(path.c_str(), width, height, &options) : nullptr;
    if (!writer) {
        *error = path + ": cannot write the video: " + libraryFile + " has no video writer";
        // Nothing from the library outlives this branch, so it is closed before returning.
        dlclose(library);
        return nullptr;
    }
    return std::make_unique<LoadedVideoWriter>(library, writer);
}

} // namespace brixtool
