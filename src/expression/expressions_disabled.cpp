// Expressions left out of the build: no engine is made, every property keeps
// its keyframed value.
#include "expression/expression_engine.h"

namespace brix {

ExpressionEnginePtr createExpressionEngine(CompositionModel&, const ExpressionLimits&) { return nullptr; }
void destroyExpressionEngine(ExpressionEngine*) {}
void beginExpressionFrame(ExpressionEngine*) {}
ExpressionReport expressionReport(const ExpressionEngine*) { return ExpressionReport(); }
bool evaluateExpression(const ExpressionBinding&, FrameTime, float*, uint32_t) { return false; }
const BezierPathValue* evaluatePathExpression(const ExpressionBinding&, FrameTime) { return nullptr; }
bool expressionSettled(const ExpressionBinding&) { return false; }

} // namespace brix
