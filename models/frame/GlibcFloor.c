/* Linked into the shipped libraries only, with the linker options beside it in
   cmake/AmiModelLibrary.cmake: what the statically linked C++ runtime and our own code would
   otherwise bind to symbol versions newer than GLIBC_2.17, so that the libraries load on
   every glibc from 2.17 (CentOS 7) on. CheckSymbolVersions.cmake enforces it.

   -Wl,--gc-sections already drops arc4random, getentropy and fstat64: the C++ runtime reaches
   them only through the random device and the file streams, which we never use. */
#include "ForkSafeOnce.h"

#define AMI_HIDDEN __attribute__((visibility("hidden")))

/* The C++ runtime's locale set-up runs through pthread_once. Before glibc 2.34 that lived in
   libpthread, which a host need not load, so binding an older version of it is not enough:
   our copy of the runtime gets a once of its own. Every control word it passes is one of the
   runtime's own statics, zero-initialised. pthread_once_t is an int on x86-64 glibc. */
AMI_HIDDEN int pthread_once(int* piControl, void (*pfnRoutine)(void));
AMI_HIDDEN int pthread_once(int* piControl, void (*pfnRoutine)(void))
{
    return ForkSafeOnce(piControl, pfnRoutine);
}

/* glibc 2.32 added this flag, which tells the C++ runtime when it may skip atomic reference
   counts; no older version exists. Zero says "threads may exist", which is always safe. */
AMI_HIDDEN char __libc_single_threaded = 0;

/* log@GLIBC_2.29 differs from log@GLIBC_2.2.5 only in the old wrapper's handling of x <= 0
   (SVID error reporting). The trigonometric blocks' guards let only x > 0, +inf and NaN reach
   log, for which both versions run the same code. -Wl,--wrap=log sends our calls here. */
extern double s_LogGlibc225(double x);
__asm__(".symver s_LogGlibc225, log@GLIBC_2.2.5");
AMI_HIDDEN double __wrap_log(double x);
AMI_HIDDEN double __wrap_log(double x)
{
    return s_LogGlibc225(x);
}
