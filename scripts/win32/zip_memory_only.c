/* Replaces libzip's Windows file sources in the static library linked into
 * brix.dll. The module reads archives held in memory only: opening an archive
 * by file name (file and security-descriptor calls) and the random numbers
 * that only encrypting an entry being written needs are left out, and with
 * them every import from ADVAPI32. */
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

/* Only encrypting an entry being written asks for random bytes; the module
 * never writes, so there are none to give. */
ZIP_EXTERN bool zip_secure_random(zip_uint8_t* buffer, zip_uint16_t length)
{
    (void)buffer;
    (void)length;
    return false;
}
