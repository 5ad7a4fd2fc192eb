// Runs one test case in a forked child, so that a crash or a trap fails that case alone.
#ifndef TESTS_FORKEDCASE_H
#define TESTS_FORKEDCASE_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

// fn returns what it found wrong, "" for nothing. The result is that text, or how the child
// ended when it did not return: killed by a signal, or exited on its own (a sanitizer report).
inline std::string RunForked(const std::function<std::string()>& fn)
{
    int aiPipe[2];
    if (pipe(aiPipe) != 0)
        return "pipe failed";
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(aiPipe[0]);
        const std::string strProblems = fn();
        size_t iDone = 0;
        while (iDone < strProblems.size()) {
            const ssize_t iWritten = write(aiPipe[1], strProblems.data() + iDone, strProblems.size() - iDone);
            if (iWritten <= 0)
                break;
            iDone += static_cast<size_t>(iWritten);
        }
        std::fflush(nullptr);
        // No exit handlers: the child leaves the parent's test state alone.
        _exit(0);
    }
    close(aiPipe[1]);
    std::string strProblems;
    char acBuffer[4096];
    ssize_t iRead;
    while ((iRead = read(aiPipe[0], acBuffer, sizeof acBuffer)) > 0)
        strProblems.append(acBuffer, static_cast<size_t>(iRead));
    close(aiPipe[0]);
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(iStatus))
        return strProblems + "child killed by signal " + std::to_string(WTERMSIG(iStatus)) + " (" +
               strsignal(WTERMSIG(iStatus)) + ")";
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return strProblems + "child exited with status " + std::to_string(WEXITSTATUS(iStatus));
    return strProblems;
}

#endif
