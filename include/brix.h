/* brix: a Lottie animation renderer packaged as a plug-in module.
 *
 * A host calls brix_get_api once with a request record and receives a static
 * table of operations: load a Lottie JSON document (or a dotLottie ZIP
 * archive) held in memory, render any frame into a caller-owned buffer of
 * 32-bit premultiplied ARGB pixels, and destroy the animation.
 */
#ifndef BRIX_H
#define BRIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(BRIX_BUILDING_MODULE)
#    define BRIX_API __declspec(dllexport)
#  else
#    define BRIX_API
#  endif
#  define BRIX_CALL __cdecl
#else
#  define BRIX_API __attribute__((visibility("default")))
#  define BRIX_CALL
#endif

/* The host's request: version must be 1 and host must not be NULL. */
typedef struct ModuleRequest {
    int32_t version;
    void* host;
} ModuleRequest;

typedef void*(BRIX_CALL* BrixLoadFn)(const char* text, uint32_t* width, uint32_t* height, uint32_t* totalFrames,
                                     double* frameRate);
typedef void(BRIX_CALL* BrixRenderFn)(void* handle, uint32_t frameNumber, uint32_t* buffer, uint32_t width,
                                      uint32_t height, uint32_t bytesPerLine);
typedef void(BRIX_CALL* BrixDestroyFn)(void* handle);
typedef void*(BRIX_CALL* BrixLoadDataFn)(const void* bytes, uint32_t length, uint32_t* width, uint32_t* height,
                                         uint32_t* totalFrames, double* frameRate);
typedef void*(BRIX_CALL* BrixLoadAnimationFn)(const void* bytes, uint32_t length, const char* animationId,
                                              uint32_t* width, uint32_t* height, uint32_t* totalFrames,
                                              double* frameRate);

/* What became of an animation's expressions (scripts attached to properties). */
typedef struct BrixExpressionReport {
    uint32_t scripts;     /* properties carrying a script */
    uint32_t failed;      /* scripts refused or not compiled, or that failed an evaluation so far */
    char firstError[160]; /* the first failure's message, NUL-terminated; empty when none */
} BrixExpressionReport;
typedef int32_t(BRIX_CALL* BrixExpressionsFn)(void* handle, BrixExpressionReport* report);

/* The operation table. version is 1.
 *
 * load      copies a NUL-terminated document (the copy stops at the first NUL,
 *           so a ZIP archive cannot pass through it) and parses it. On success
 *           it writes the size, the total frame count and the frame rate and
 *           returns a handle; on failure it returns NULL and writes nothing.
 *           Reading is bounded whatever the document holds: texts over 128
 *           MiB, texts of more values than the reader's budget (a text of
 *           nothing but small numbers meets it at 16 MiB; documents take
 *           twice that), containers nested over 65536 deep and documents of
 *           more layers and shape items than the model's budget are refused
 *           (NULL).
 * render    draws frame frameNumber (0 is the first frame; numbers past the
 *           last give the last) into buffer, scaled uniformly to fit and
 *           centred. The whole buffer is cleared first. Row y starts
 *           bytesPerLine bytes after row y - 1. A render with a NULL buffer,
 *           a zero width or height, bytesPerLine below 4 * width or not a
 *           multiple of 4, or a buffer not aligned to 4 bytes draws nothing
 *           and leaves the buffer untouched.
 * destroy   releases a handle; NULL is allowed.
 * loadData  the fifth word, present although version stays 1: like load, but
 *           copies exactly length bytes, so it accepts dotLottie/ZIP archives
 *           and gzip-compressed documents (Telegram .tgs stickers, unpacked
 *           to at most 128 MiB) as well as JSON. NULL bytes or a zero length
 *           give NULL. An archive shows the animation its manifest marks as
 *           initial (else the first it lists); without a manifest, the
 *           document in its second entry or else in its first ".json" entry.
 *           Image assets naming a file of the archive are read from it.
 *
 * loadAnimation
 *           the sixth word, also present although version stays 1: like
 *           loadData, but loads the animation of a dotLottie archive whose
 *           id is animationId (the "id" its manifest lists; in archives
 *           without a manifest, the name of a ".json" entry without its
 *           folder and extension). NULL or "" loads the default animation,
 *           exactly as loadData does. An id the archive does not hold, or any
 *           id for input that is not an archive, gives NULL.
 *
 * Documents may start with a UTF-8 byte order mark.
 *
 * expressions
 *           the seventh word, present although version stays 1: fills the
 *           report for a handle and returns 1; returns 0 (report untouched)
 *           for NULL arguments. Scripts run as frames render, so evaluation
 *           failures count only for frames rendered so far. A module built
 *           without expressions runs none and reports none.
 *
 * Output pointers passed as NULL are skipped.
 *
 * Threads: any number of threads may each load, render and destroy their own
 * animations concurrently. One animation must not be destroyed while it
 * renders; a render that finds another render of the same animation running
 * returns at once without drawing.
 */
typedef struct ModuleApi {
    int32_t version;
    BrixLoadFn load;
    BrixRenderFn render;
    BrixDestroyFn destroy;
    BrixLoadDataFn loadData;
    BrixLoadAnimationFn loadAnimation;
    BrixExpressionsFn expressions;
} ModuleApi;

/* Returns the operation table, or NULL when the request is NULL, its version
 * is not 1 or its host pointer is NULL. Every accepted request returns the
 * same table. */
BRIX_API const ModuleApi* BRIX_CALL brix_get_api(const ModuleRequest* request);

#ifdef __cplusplus
}
#endif

#endif /* BRIX_H */
