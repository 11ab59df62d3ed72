/* Replaces libzip's Windows file sources in the static library linked into
 * brix.dll. The module reads archives held in memory only; opening an archive
 * by file name, and with it the file, security-descriptor and random-number
 * code that would make the module import ADVAPI32, is left out. */
#include "zipint.h"

ZIP_EXTERN zip_source_t* zip_source_file_create(const char* name, zip_uint64_t start, zip_int64_t length,
                                                zip_error_t* error)
{
    (void)name;
    (void)start;
    (void)length;
    zip_error_set(error, ZIP_ER_OPNOTSUPP, 0);
    return NULL;
}
