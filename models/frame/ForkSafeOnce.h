/* A once that needs no thread library: the first caller runs the routine while later callers
   sleep on the control word until it is done. The control word starts at 0, as
   PTHREAD_ONCE_INIT does on glibc. Plain C with GCC's atomic built-ins, so that both the C shim
   and C++ tests include it.

   A run in progress is marked with this process's epoch. A child forked while a thread of its
   parent was inside the routine inherits the mark but not the thread, so every child must have
   an epoch of its own. The epoch is kept beside the process id in a record that a process
   renews when it finds it is not the process that wrote it, taking the next value of a count
   that it inherited: past the epoch of every ancestor, whose marks are the only ones it can
   have inherited. Its first caller then sees a mark that is not its own, takes the word over
   and runs the routine itself. Three things each tell a child that it is one:
   - the record lives on a page marked MADV_WIPEONFORK (Linux 4.14 on), which the kernel hands
     every child zeroed, however it was made (fork, _Fork, clone) and whatever ran around it;
   - a process id other than the record's;
   - a fork handler that renews the record in the child of every fork() that began after it
     was registered, at the first call here that finds the word not done.
   Limits, on a kernel without MADV_WIPEONFORK (or when the page cannot be mapped) only: a child
   with the process id of the record (pid 1 of a new pid namespace forked by a pid 1, a dead
   ancestor's recycled id) still waits for a thread it does not have if it was made by _Fork
   or raw clone, or by a fork() that began before the handler was registered. The mark keeps
   30 bits of the epoch beside the state bits, so the epoch wraps after 2^30 generations. */
#ifndef AMI_FORKSAFEONCE_H
#define AMI_FORKSAFEONCE_H

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MADV_WIPEONFORK
#define MADV_WIPEONFORK 18
#endif

enum { kForkSafeOnceNew = 0, kForkSafeOnceRunning = 1, kForkSafeOnceDone = 2 };

/* The highest epoch taken in this process or before its fork in any ancestor. */
static unsigned s_uForkSafeOnceLastEpoch;

/* Process id in the high half, epoch in the low; zero until a process takes its epoch. It
   lives on the wiped page, or here where the kernel refused the page. */
static unsigned long long s_ullForkSafeOnceUnwipedRecord;
/* Null until the first call that is not done. */
static unsigned long long* s_pullForkSafeOnceRecord;

static inline unsigned long long s_ForkSafeOnceNewRecord(unsigned uProcess)
{
    const unsigned uEpoch = __atomic_add_fetch(&s_uForkSafeOnceLastEpoch, 1, __ATOMIC_RELAXED);
    return ((unsigned long long)uProcess << 32) | uEpoch;
}

/* Runs in the child of fork(), which has no other thread yet. */
static void s_ForkSafeOnceRenewInChild(void)
{
    unsigned long long* pullRecord = __atomic_load_n(&s_pullForkSafeOnceRecord, __ATOMIC_ACQUIRE);
    if (pullRecord)
        __atomic_store_n(pullRecord, s_ForkSafeOnceNewRecord((unsigned)getpid()), __ATOMIC_RELEASE);
}

/* Exactly one registration per process; a child inherits it with the handler. Should it fail
   (no memory), a later caller tries again. A child forked while another thread registers
   inherits the claim but perhaps not the handler, and never registers: it and its children
   rely on the other two signs. */
enum { kForkSafeOnceUnwatched = 0, kForkSafeOnceRegistering = 1, kForkSafeOnceWatched = 2 };
static int s_iForkSafeOnceWatch;

static inline void s_ForkSafeOnceWatchForks(void)
{
    int iUnwatched = kForkSafeOnceUnwatched;
    if (__atomic_load_n(&s_iForkSafeOnceWatch, __ATOMIC_ACQUIRE) != kForkSafeOnceUnwatched ||
        !__atomic_compare_exchange_n(&s_iForkSafeOnceWatch, &iUnwatched, kForkSafeOnceRegistering, 0,
                                     __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return;
    const int iWatch = pthread_atfork(NULL, NULL, s_ForkSafeOnceRenewInChild) == 0 ? kForkSafeOnceWatched
                                                                                    : kForkSafeOnceUnwatched;
    __atomic_store_n(&s_iForkSafeOnceWatch, iWatch, __ATOMIC_RELEASE);
}

/* The page is mapped once per process line and never unmapped: a child's copy is its own. A
   thread that loses the race to publish its page unmaps it. A fork between the mapping and its
   publication leaves that child an unreferenced page, which costs it 4 KiB and nothing else. */
static inline unsigned long long* s_ForkSafeOnceRecord(void)
{
    unsigned long long* pullRecord = __atomic_load_n(&s_pullForkSafeOnceRecord, __ATOMIC_ACQUIRE);
    if (pullRecord)
        return pullRecord;
    const size_t iPage = 4096;
    void* pPage = mmap(NULL, iPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned long long* pullWanted = &s_ullForkSafeOnceUnwipedRecord;
    if (pPage != MAP_FAILED) {
        if (madvise(pPage, iPage, MADV_WIPEONFORK) == 0)
            pullWanted = (unsigned long long*)pPage;
        else
            munmap(pPage, iPage);
    }
    if (!__atomic_compare_exchange_n(&s_pullForkSafeOnceRecord, &pullRecord, pullWanted, 0, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        if (pullWanted != &s_ullForkSafeOnceUnwipedRecord)
            munmap(pPage, iPage);
        return pullRecord;
    }
    return pullWanted;
}

/* This process's epoch, taken at its first call: a record that is zero (wiped, or never
   written) or names another process was not written here. The epoch is taken once per process,
   so that a mark once made stays this process's own. */
static inline unsigned s_ForkSafeOnceEpoch(void)
{
    unsigned long long* pullRecord = s_ForkSafeOnceRecord();
    const unsigned uProcess = (unsigned)getpid();
    unsigned long long ullRecord = __atomic_load_n(pullRecord, __ATOMIC_ACQUIRE);
    while (ullRecord == 0 || (unsigned)(ullRecord >> 32) != uProcess) {
        const unsigned long long ullNew = s_ForkSafeOnceNewRecord(uProcess);
        if (__atomic_compare_exchange_n(pullRecord, &ullRecord, ullNew, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            ullRecord = ullNew;
    }
    return (unsigned)ullRecord;
}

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

/* The word of a run by this process. Mapping the page and registering the handler may fail
   (ENOMEM), the futex calls too (EAGAIN, EINTR), and the routine's callers need not expect
   errno to change under them. */
static inline int s_ForkSafeOnceRunningHere(void)
{
    const int iSavedErrno = errno;
    s_ForkSafeOnceWatchForks();
    const int iRunning = (int)((s_ForkSafeOnceEpoch() << 2) | kForkSafeOnceRunning);
    errno = iSavedErrno;
    return iRunning;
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
