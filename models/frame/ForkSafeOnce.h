/* A once that needs no thread library: the first caller runs the routine while later callers
   sleep on the control word until it is done. The control word starts at 0, as
   PTHREAD_ONCE_INIT does on glibc. Plain C with GCC's atomic built-ins, so that both the C shim
   and C++ tests include it.

   A run in progress is marked with this process's fork generation, a count that a fork handler
   bumps in every child. A child forked while a thread of its parent was inside the routine
   inherits the mark but not the thread; its generation is past that of every ancestor, so its
   first caller sees a mark that is not its own, takes the word over and runs the routine itself,
   as glibc's pthread_once does through its own fork generation. A process id would not do: a
   child that is pid 1 of a new pid namespace, or that got a dead ancestor's recycled id, has the
   id whose mark it inherited. The mark keeps 30 bits of the count beside the state bits. */
#ifndef AMI_FORKSAFEONCE_H
#define AMI_FORKSAFEONCE_H

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kForkSafeOnceNew = 0, kForkSafeOnceRunning = 1, kForkSafeOnceDone = 2 };

/* Written only by the fork handler, in a child that has no other thread yet. */
static unsigned s_uForkSafeOnceGeneration;
static int s_iForkSafeOnceForksWatched;

static void s_ForkSafeOnceNextGeneration(void)
{
    ++s_uForkSafeOnceGeneration;
}

/* The handler has to be in place before the first mark that a fork could copy; fork and
   pthread_atfork take one lock, so a child either has it or was forked before any mark of this
   caller. Threads that race here may register it twice, which only bumps the count twice per
   fork. Should registration fail (no memory), a later caller tries again; until then a fork
   during a run leaves that child waiting, as a process-id mark would. */
static inline void s_ForkSafeOnceWatchForks(void)
{
    if (__atomic_load_n(&s_iForkSafeOnceForksWatched, __ATOMIC_ACQUIRE))
        return;
    if (pthread_atfork(NULL, NULL, s_ForkSafeOnceNextGeneration) == 0)
        __atomic_store_n(&s_iForkSafeOnceForksWatched, 1, __ATOMIC_RELEASE);
}

/* The word of a run by this process. */
static inline int s_ForkSafeOnceRunningHere(void)
{
    return (int)((s_uForkSafeOnceGeneration << 2) | kForkSafeOnceRunning);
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
    s_ForkSafeOnceWatchForks();
    const int iRunningHere = s_ForkSafeOnceRunningHere();
    for (; iWord != kForkSafeOnceDone; iWord = __atomic_load_n(piControl, __ATOMIC_ACQUIRE)) {
        if (iWord == iRunningHere) {
            /* Another thread of this process runs the routine; returns at once if the word no
               longer holds its mark, so a wake between the load and the wait is not lost. */
            s_ForkSafeOnceFutex(piControl, FUTEX_WAIT_PRIVATE, iRunningHere);
            continue;
        }
        /* New, or marked by an ancestor whose threads this process does not have. */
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
