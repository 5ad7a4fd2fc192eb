// A model library loaded as a host loads it, with its three entry points; shared by the benchmarks.
#ifndef BENCH_MODELLIBRARY_H
#define BENCH_MODELLIBRARY_H

#include <dlfcn.h>

#include <cstdio>

struct ModelLibrary {
    using InitFn = long (*)(double*, long, long, double, double, char*, char**, void**, char**);
    using GetWaveFn = long (*)(double*, long, double*, char**, void*);
    using CloseFn = long (*)(void*);

    void* pHandle = nullptr;
    InitFn pfnInit = nullptr;
    GetWaveFn pfnGetWave = nullptr;
    CloseFn pfnClose = nullptr;
};

// dlopen with RTLD_NOW, then the entry points. False, with the reason on standard error and
// nothing left open, when the library does not load or lacks one of them.
inline bool OpenModelLibrary(const char* pszPath, ModelLibrary& library)
{
    library.pHandle = dlopen(pszPath, RTLD_NOW | RTLD_LOCAL);
    if (!library.pHandle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    library.pfnInit = reinterpret_cast<ModelLibrary::InitFn>(dlsym(library.pHandle, "AMI_Init"));
    library.pfnGetWave = reinterpret_cast<ModelLibrary::GetWaveFn>(dlsym(library.pHandle, "AMI_GetWave"));
    library.pfnClose = reinterpret_cast<ModelLibrary::CloseFn>(dlsym(library.pHandle, "AMI_Close"));
    if (library.pfnInit && library.pfnGetWave && library.pfnClose)
        return true;
    std::fprintf(stderr, "%s lacks an entry point\n", pszPath);
    dlclose(library.pHandle);
    library.pHandle = nullptr;
    return false;
}

#endif
