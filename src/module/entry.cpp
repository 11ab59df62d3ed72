// The module's one exported symbol. Everything else in the library is hidden.
#include "brix.h"

#include "module/module.h"

extern "C" BRIX_API const ModuleApi* BRIX_CALL brix_get_api(const ModuleRequest* request)
{
    return brix::getApi(request);
}
