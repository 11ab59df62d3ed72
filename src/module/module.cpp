#include "module/module.h"

namespace brix {

// Placeholder until the module lands: no request is accepted yet.
const ModuleApi* getApi(const ModuleRequest*)
{
    return nullptr;
}

} // namespace brix
