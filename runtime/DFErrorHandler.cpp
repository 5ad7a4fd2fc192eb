// Console error sink: one line per message on standard error.
#include "DFErrorHandler.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Text and newline leave in one write, so that lines posted from many threads at once never
// tear or merge (a pipe keeps writes of up to 4096 bytes whole). What the C streams still hold
// goes first, standard output too, as when the line went through the C++ error stream, which is
// tied to standard output. A write that fails for any reason but a signal drops the line: the
// sink has nowhere to report it, and the host's errno stays as it was.
void s_WriteLine(const char* pszText)
{
    char szNewline[] = "\n";
    iovec pieces[2] = {{const_cast<char*>(pszText), std::strlen(pszText)}, {szNewline, 1}};
    const int iHostErrno = errno;
    std::fflush(stdout);
    std::fflush(stderr);
    iovec* pNext = pieces;
    int iCount = 2;
    while (iCount > 0) {
        const ssize_t iWritten = ::writev(STDERR_FILENO, pNext, iCount);
        if (iWritten <= 0) {
            if (iWritten < 0 && errno == EINTR)
                continue;
            break;
        }
        // A partial write: skip what went out and send the rest.
        size_t iLeft = static_cast<size_t>(iWritten);
        while (iCount > 0 && iLeft >= pNext->iov_len) {
            iLeft -= pNext->iov_len;
            ++pNext;
            --iCount;
        }
        if (iCount > 0) {
            pNext->iov_base = static_cast<char*>(pNext->iov_base) + iLeft;
            pNext->iov_len -= iLeft;
        }
    }
    errno = iHostErrno;
}
}  // namespace

void Kolvane::DFErrorHandler::PostError(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostWarning(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostInfo(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostLog(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostProgress(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::ClearProgress(DFModel*) {}
bool Kolvane::DFErrorHandler::StopRequested() { return false; }
