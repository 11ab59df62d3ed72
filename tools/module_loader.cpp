/*
 * Opens the module library with dlopen and asks its exported entry point for a table of
 * operations. Each Animation borrows that table to load, render and destroy handles. open must
 * succeed before an Animation is built, since api() dereferences the table. The Module must
 * outlive its Animations, because they keep a reference into a library it closes.
 */
#include "module_loader.h"

#include <dlfcn.h>

#include <cstdlib>

#include "library_path.h"

namespace brixtool {
namespace {

// BRIX_MODULE names the module outright; otherwise it is found as the
// command's other libraries are.
std::string modulePath()
{
    const char* chosen = std::getenv("BRIX_MODULE");
    // An empty BRIX_MODULE counts as unset.
    if (chosen && *chosen) return chosen;
    return libraryPath("libbrix.so");
}

// The module keeps this pointer and never reads through it.
int hostToken;

} // namespace

Module::~Module()
{
    if (mLibrary) dlclose(mLibrary);
}

bool Module::open(std::string* error)
{
    const std::string path = modulePath();
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than in the
    // middle of rendering.
    mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary) {
        const char* why = dlerror();
        *error = "cannot load the brix module: " + std::string(why ? why : path);
        return false;
    }
    using GetApi = const ModuleApi* (*)(const ModuleRequest*);
    auto getApi = reinterpret_cast<GetApi>(dlsym(mLibrary, "brix_get_api"));
    if (!getApi) {
        *error = path + " does not export brix_get_api";
        return false;
    }
    const ModuleRequest request = {1, &hostToken};
    mApi = getApi(&request);
    // Version 1 and the four core operations are required, while expressions may be absent and is
    // tested at each call. mApi is reset so a refused table is never used.
    if (!mApi || mApi->version != 1 || !mApi->loadData || !mApi->loadAnimation || !mApi->render || !mApi->destroy) {
        *error = path + " refused the request or lacks an operation";
        mApi = nullptr;
        return false;
    }
    return true;
}

Animation::~Animation()
{
    if (mHandle) mApi.destroy(mHandle);
}

bool Animation::load(const std::vector<unsigned char>& bytes, const std::string& animationId)
{
    // A second load on the same object is refused, as are lengths the 32-bit interface cannot
    // carry.
    if (bytes.empty() || bytes.size() > UINT32_MAX || mHandle) return false;
    if (!animationId.empty())
        mHandle = mApi.loadAnimation(bytes.data(), uint32_t(bytes.size()), animationId.c_str(), &width, &height,
                                     &totalFrames, &frameRate);
    else mHandle = mApi.loadData(bytes.data(), uint32_t(bytes.size()), &width, &height, &totalFrames, &frameRate);
    return mHandle != nullptr;
}

bool Animation::defaultLoads(const std::vector<unsigned char>& bytes) const
{
    if (bytes.empty() || bytes.size() > UINT32_MAX) return false;
    // Null outputs ask for no metadata, and the temporary handle is destroyed at once.
    void* handle = mApi.loadData(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, nullptr, nullptr);
    mApi.destroy(handle);
    return handle != nullptr;
}

void Animation::render(uint32_t frame, uint32_t* pixels, uint32_t w, uint32_t h) const
{
    // The stride passed is w * 4 bytes, one packed row.
    mApi.render(mHandle, frame, pixels, w, h, w * 4);
}

bool Animation::expressions(BrixExpressionReport* report) const
{
    return mApi.expressions && mApi.expressions(mHandle, report) == 1;
}

} // namespace brixtool
