// Standard-stream capture through gtest's file-descriptor redirection.
#include "StreamCapture.h"

#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

// Switches the streams to and from gtest's capture, flushing the C++ and the C stream before each
// switch so that buffered text lands on the right side. Each Begin needs its End.
void BeginStderrCapture()
{
    std::cerr.flush();
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
}

std::string EndStderrCapture()
{
    std::cerr.flush();
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}

void BeginStdoutCapture()
{
    std::cout.flush();
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
}

std::string EndStdoutCapture()
{
    std::cout.flush();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
