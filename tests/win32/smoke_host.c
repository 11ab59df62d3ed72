/* A minimal host of the brix module, built both for Linux and for 32-bit
 * Windows. It loads the module the way a host program does, renders a few
 * frames of each input through the C ABI and dumps the raw pixels, or compares
 * them with a dump made by the other platform's build.
 *
 *   smoke_host MODULE OUTDIR FILE...             write OUTDIR/<n>-<frame>.raw
 *   smoke_host MODULE OUTDIR --compare FILE...   compare with those files
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brix.h"

#ifdef _WIN32
#include <windows.h>
static void* openModule(const char* path) { return (void*)LoadLibraryA(path); }
static void* findSymbol(void* module, const char* name)
{
    return (void*)GetProcAddress((HMODULE)module, name);
}
#else
#include <dlfcn.h>
static void* openModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* findSymbol(void* module, const char* name) { return dlsym(module, name); }
#endif

enum { kSize = 160, kFramesPerFile = 3 };

static unsigned char* readFile(const char* path, uint32_t* length)
{
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = n > 0 ? (unsigned char*)malloc((size_t)n) : NULL;
    if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *length = (uint32_t)n;
    return data;
}

/* Largest channel difference of 2 on at most 0.5 % of the pixels: only the C
 * runtimes' transcendental functions may differ, in the last bit. */
static int closeEnough(const uint32_t* a, const uint32_t* b, size_t count, const char* name)
{
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        if (a[i] == b[i]) continue;
        ++differing;
        for (int shift = 0; shift < 32; shift += 8) {
            int d = abs((int)((a[i] >> shift) & 0xff) - (int)((b[i] >> shift) & 0xff));
            if (d > worst) worst = d;
        }
    }
    int ok = worst <= 2 && differing * 200 <= count;
    printf("%s %s: %zu of %zu pixels differ, largest channel difference %d\n", ok ? "same" : "DIFFERENT",
           name, differing, count, worst);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s MODULE OUTDIR [--compare] FILE...\n", argv[0]);
        return 2;
    }
    void* module = openModule(argv[1]);
    if (!module) {
        fprintf(stderr, "%s: cannot load the module\n", argv[1]);
        return 1;
    }
    typedef const ModuleApi*(BRIX_CALL * GetApi)(const ModuleRequest*);
    GetApi getApi = (GetApi)findSymbol(module, "brix_get_api");
    int host = 0;
    ModuleRequest request = {1, &host};
    const ModuleApi* api = getApi ? getApi(&request) : NULL;
    if (!api || !api->loadData) {
        fprintf(stderr, "%s: no brix_get_api or no operation table\n", argv[1]);
        return 1;
    }

    const char* outDir = argv[2];
    int first = 3, compare = 0;
    if (strcmp(argv[3], "--compare") == 0) {
        compare = 1;
        first = 4;
    }

    static uint32_t pixels[kSize * kSize];
    int failures = 0;
    for (int i = first; i < argc; ++i) {
        uint32_t length = 0, width = 0, height = 0, frames = 0;
        double rate = 0;
        unsigned char* data = readFile(argv[i], &length);
        void* anim = data ? api->loadData(data, length, &width, &height, &frames, &rate) : NULL;
        free(data);
        if (!anim) {
            fprintf(stderr, "%s: does not load\n", argv[i]);
            ++failures;
            continue;
        }
        for (int k = 0; k < kFramesPerFile; ++k) {
            uint32_t frame = frames > 1 ? (uint32_t)((uint64_t)(frames - 1) * k / (kFramesPerFile - 1)) : 0;
            api->render(anim, frame, pixels, kSize, kSize, kSize * 4);
            char path[1024];
            snprintf(path, sizeof path, "%s/%d-%u.raw", outDir, i - first, frame);
            if (compare) {
                static uint32_t other[kSize * kSize];
                FILE* f = fopen(path, "rb");
                size_t got = f ? fread(other, 4, kSize * kSize, f) : 0;
                if (f) fclose(f);
                char name[1200];
                snprintf(name, sizeof name, "%s frame %u", argv[i], frame);
                if (got != kSize * kSize) {
                    printf("MISSING %s (%s)\n", name, path);
                    ++failures;
                } else if (!closeEnough(pixels, other, kSize * kSize, name)) {
                    ++failures;
                }
            } else {
                FILE* f = fopen(path, "wb");
                if (!f || fwrite(pixels, 4, kSize * kSize, f) != kSize * kSize) ++failures;
                if (f) fclose(f);
            }
        }
        api->destroy(anim);
    }
    printf("smoke: %d failure(s)\n", failures);
    return failures ? 1 : 0;
}
