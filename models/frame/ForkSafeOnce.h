/* A once that needs no thread library: the first caller runs the routine while later callers
   sleep on the control word until it is done. The control word starts at 0, as
   PTHREAD_ONCE_INIT does on glibc. Plain C with GCC's atomic built-ins, so that both the C shim
   and C++ tests include it.

   A run in progress is marked with the id of the process that runs it. A child forked while a
   thread of its parent was inside the routine inherits that mark, but not the thread: the
   child's first caller sees another process's id, takes the word over and runs the routine
   itself, as glibc's pthread_once does through its fork generation. Process ids stay below
   2^22, so the mark fits an int beside the state bit. */
#ifndef AMI_FORKSAFEONCE_H
#define AMI_FORKSAFEONCE_H

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kForkSafeOnceNew = 0, kForkSafeOnceRunning = 1, kForkSafeOnceDone = 2 };

/* The word of a run by this process. */
static inline int s_ForkSafeOnceRunningHere(void)
{
    return (int)(((unsigned)syscall(SYS_getpid) << 2) | kForkSafeOnceRunning);
}

/* The futex calls may fail (EAGAIN, EINTR), and the routine's callers need not expect errno to
   change under them. */
static inline void s_ForkSafeOnceFutex(int* piControl, int iOperation, int iValue)
{
    const int iSavedErrno = errno;
    syscall(SYS_futex, piControl, iOperation, iValue, NULL, NULL, 0);
    errno = iSavedErrno;
}

static inline void s_ForkSafeOnceWakeAll(int* piControl)
{
    s_ForkSafeOnceFutex(piControl, FUTEX_WAKE_PRIVATE, INT_MAX);
}

struct ForkSafeOnceRun {
    int* piControl;
    int iRunning;
};

/* A routine that unwinds (C++ exception, thread cancellation) leaves the word as it found it,
   so that a waiter may try again, as pthread_once promises. */
static inline void s_ForkSafeOnceResetUnfinished(struct ForkSafeOnceRun* pRun)
{
    int iRunning = pRun->iRunning;
    if (__atomic_compare_exchange_n(pRun->piControl, &iRunning, kForkSafeOnceNew, 0, __ATOMIC_RELEASE,
                                    __ATOMIC_RELAXED))
        s_ForkSafeOnceWakeAll(pRun->piControl);
}

static inline int ForkSafeOnce(int* piControl, void (*pfnRoutine)(void))
{
    /* Acquire pairs with the release below: whatever the routine wrote is seen here. */
    int iWord = __atomic_load_n(piControl, __ATOMIC_ACQUIRE);
    if (iWord == kForkSafeOnceDone)
        return 0;
    const int iRunningHere = s_ForkSafeOnceRunningHere();
    for (; iWord != kForkSafeOnceDone; iWord = __atomic_load_n(piControl, __ATOMIC_ACQUIRE)) {
        if (iWord == iRunningHere) {
            /* Another thread of this process runs the routine; returns at once if the word no
               longer holds its mark, so a wake between the load and the wait is not lost. */
            s_ForkSafeOnceFutex(piControl, FUTEX_WAIT_PRIVATE, iRunningHere);
            continue;
        }
        /* New, or marked by a process whose threads this one does not have. */
        if (__atomic_compare_exchange_n(piControl, &iWord, iRunningHere, 0, __ATOMIC_ACQUIRE,
                                        __ATOMIC_ACQUIRE)) {
            struct ForkSafeOnceRun run __attribute__((cleanup(s_ForkSafeOnceResetUnfinished))) = {piControl, iRunningHere};
            pfnRoutine();
            __atomic_store_n(run.piControl, kForkSafeOnceDone, __ATOMIC_RELEASE);
            s_ForkSafeOnceWakeAll(run.piControl);
            return 0;
        }
    }
    return 0;
}

#endif
