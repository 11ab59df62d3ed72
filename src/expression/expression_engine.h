// Running the scripts ("expressions") documents attach to properties.
//
// One engine per composition model: a JavaScript heap of its own with a
// memory cap, every script compiled once at load, and evaluation on demand
// when a property with a script is read at a frame. A script that reads
// another property's value evaluates that one first (cycles give the
// keyframed value); a result that does not depend on time is kept and never
// evaluated again. Each evaluation and each frame have an operation budget; a
// script that throws, runs out of budget or gives a value of the wrong shape
// leaves the keyframed value for that frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model.h"

namespace brix {

// What became of a document's scripts so far.
struct ExpressionReport {
    uint32_t scripts = 0;
    // Scripts the engine refused or could not compile.
    uint32_t compileFailures = 0;
    // Scripts that failed at least one evaluation (threw, ran out of budget
    // or gave the wrong shape).
    uint32_t runFailures = 0;
    // The first failure's message; empty when none.
    char firstError[160] = {};
};

// Limits of one engine.
struct ExpressionLimits {
    // Bytes the JavaScript heap may hold.
    size_t memoryBytes = size_t(64) << 20;
    // Operation budget in interrupt ticks (4096 bytecode instructions each;
    // every script evaluation started from outside scripts costs one tick
    // more) for one evaluation and for all evaluations of one frame.
    uint32_t ticksPerEvaluation = 768;
    uint32_t ticksPerFrame = 3840;
    // Bytes evaluations may allocate (freed or not): copying memory costs
    // time the operation budget does not see.
    size_t allocationPerEvaluation = size_t(16) << 20;
    size_t allocationPerFrame = size_t(64) << 20;
    // Evaluations one frame may run (evaluations of unchanged values are not
    // counted).
    uint32_t evaluationsPerFrame = 50000;
    // Scripts reading scripts reading scripts...
    uint32_t maxNesting = 24;
};

// Builds the engine for the model's scripts and binds them to their
// properties; null when there are no scripts to run or the engine cannot
// start (every property then keeps its keyframes).
ExpressionEnginePtr createExpressionEngine(CompositionModel& comp, const ExpressionLimits& limits = {});

// Starts the budget of a new frame.
void beginExpressionFrame(ExpressionEngine* engine);

// The engine's report; zeros for null.
ExpressionReport expressionReport(const ExpressionEngine* engine);

} // namespace brix
