#include "module/module.h"

#include "expression/expression_engine.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "model/model.h"
#include "module/animation.h"
#include "parser/document_parser.h"

namespace brix {
namespace {

std::atomic<void*>& hostCell()
{
    static std::atomic<void*> cell{nullptr};
    return cell;
}

std::atomic<int>& initialisations()
{
    static std::atomic<int> count{0};
    return count;
}

// The module's one-time start. The module-wide objects need nothing from it:
// scratch stores are thread-local and built on first use by the thread that
// renders, and the shared tables are constants. It only counts its runs.
void runInitialisers() { initialisations().fetch_add(1); }

void writeOutputs(const Animation& animation, uint32_t* width, uint32_t* height, uint32_t* totalFrames,
                  double* frameRate)
{
    const CompositionModel& model = animation.model();
    if (width) *width = uint32_t(model.width);
    if (height) *height = uint32_t(model.height);
    if (totalFrames) *totalFrames = animation.totalFrames();
    if (frameRate) *frameRate = double(model.frameRate);
}

// Parses the caller's bytes (copying only what is parsed in place) and
// builds the animation.
void* loadBytes(const void* bytes, size_t length, const char* animationId, uint32_t* width, uint32_t* height,
                uint32_t* totalFrames, double* frameRate)
{
    RefPtr<CompositionModel> model = parseBytes(bytes, length, animationId);
    if (!model) return nullptr;
    AnimationHandle* handle = new (std::nothrow) AnimationHandle(std::move(model));
    if (!handle) return nullptr;
    writeOutputs(handle->animation, width, height, totalFrames, frameRate);
    return handle;
}

void* BRIX_CALL load(const char* text, uint32_t* width, uint32_t* height, uint32_t* totalFrames, double* frameRate)
{
    if (!text) return nullptr;
    // The text stops at the first NUL, so binary input (an archive) cannot
    // pass through here intact; loadData takes an explicit length instead.
    const size_t length = std::strlen(text);
    if (length == 0) return nullptr;
    return loadBytes(text, length, nullptr, width, height, totalFrames, frameRate);
}

void* BRIX_CALL loadAnimation(const void* bytes, uint32_t length, const char* animationId, uint32_t* width,
                              uint32_t* height, uint32_t* totalFrames, double* frameRate)
{
    if (!bytes || length == 0) return nullptr;
    return loadBytes(bytes, length, animationId, width, height, totalFrames, frameRate);
}

void* BRIX_CALL loadData(const void* bytes, uint32_t length, uint32_t* width, uint32_t* height, uint32_t* totalFrames,
                         double* frameRate)
{
    return loadAnimation(bytes, length, nullptr, width, height, totalFrames, frameRate);
}

void BRIX_CALL render(void* handle, uint32_t frameNumber, uint32_t* buffer, uint32_t width, uint32_t height,
                      uint32_t bytesPerLine)
{
    if (!handle) return;
    const Surface surface(buffer, width, height, bytesPerLine);
    // A buffer that cannot hold its own rows is not touched at all.
    if (!surface.isUsable()) return;
    static_cast<AnimationHandle*>(handle)->animation.render(frameNumber, surface, true);
}

void BRIX_CALL destroy(void* handle) { delete static_cast<AnimationHandle*>(handle); }

int32_t BRIX_CALL expressions(void* handle, BrixExpressionReport* out)
{
    if (!handle || !out) return 0;
    const ExpressionReport r =
        expressionReport(static_cast<AnimationHandle*>(handle)->animation.model().expressions.get());
    out->scripts = r.scripts;
    out->failed = r.compileFailures + r.runFailures;
    static_assert(sizeof out->firstError == sizeof r.firstError, "same message size");
    std::memcpy(out->firstError, r.firstError, sizeof out->firstError);
    out->firstError[sizeof out->firstError - 1] = '\0';
    return 1;
}

const ModuleApi& table()
{
    static const ModuleApi api = {1, load, render, destroy, loadData, loadAnimation, expressions};
    return api;
}

} // namespace

const ModuleApi* getApi(const ModuleRequest* request)
{
    if (!request || request->version != 1 || !request->host) return nullptr;
    hostCell().store(request->host);
    // A function-local static runs its initialiser exactly once, even when
    // two hosts race for the first request.
    static const bool initialised = (runInitialisers(), true);
    (void)initialised;
    return &table();
}

} // namespace brix

// The request state the tests check the request rules against, declared for
// them in tests/support/module_probe.h; nothing in the module reads it.
namespace brix::module_probe {

void* lastHostPointer() { return hostCell().load(); }

int initialisationCount() { return initialisations().load(); }

} // namespace brix::module_probe
