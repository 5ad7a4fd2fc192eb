/* A once that needs no thread library: the first caller runs the routine while later callers
   yield until it is done. The control word starts at 0, as PTHREAD_ONCE_INIT does on glibc.
   Plain C with GCC's atomic built-ins, so that both the C shim and C++ tests include it. */
#ifndef AMI_SPINONCE_H
#define AMI_SPINONCE_H

#include <sched.h>

enum { kSpinOnceNew = 0, kSpinOnceRunning = 1, kSpinOnceDone = 2 };

/* A routine that unwinds (C++ exception, thread cancellation) leaves the word as it found it,
   so that another caller may try again, as pthread_once promises. */
static inline void s_SpinOnceResetUnfinished(int** ppiControl)
{
    int iRunning = kSpinOnceRunning;
    __atomic_compare_exchange_n(*ppiControl, &iRunning, kSpinOnceNew, 0, __ATOMIC_RELEASE, __ATOMIC_RELAXED);
}

static inline int SpinOnce(int* piControl, void (*pfnRoutine)(void))
{
    /* Acquire pairs with the release below: whatever the routine wrote is seen here. */
    while (__atomic_load_n(piControl, __ATOMIC_ACQUIRE) != kSpinOnceDone) {
        int iExpected = kSpinOnceNew;
        if (__atomic_compare_exchange_n(piControl, &iExpected, kSpinOnceRunning, 0, __ATOMIC_ACQUIRE,
                                        __ATOMIC_ACQUIRE)) {
            int* piGuard __attribute__((cleanup(s_SpinOnceResetUnfinished))) = piControl;
            pfnRoutine();
            __atomic_store_n(piGuard, kSpinOnceDone, __ATOMIC_RELEASE);
            return 0;
        }
        /* Another thread runs the routine; it is short (the C++ runtime's locale set-up). */
        if (iExpected == kSpinOnceRunning)
            sched_yield();
    }
    return 0;
}

#endif
