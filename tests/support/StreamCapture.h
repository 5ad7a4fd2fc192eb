// Captures what the code under test writes to standard error or standard output.
#ifndef TESTS_STREAMCAPTURE_H
#define TESTS_STREAMCAPTURE_H

#include <string>

// Runs fn and returns everything written to standard error meanwhile, C and C++ streams alike.
template <class Fn>
std::string CaptureStderrOf(Fn fn);
template <class Fn>
std::string CaptureStdoutOf(Fn fn);

void BeginStderrCapture();
std::string EndStderrCapture();
void BeginStdoutCapture();
std::string EndStdoutCapture();

template <class Fn>
std::string CaptureStderrOf(Fn fn)
{
    BeginStderrCapture();
    fn();
    return EndStderrCapture();
}

template <class Fn>
std::string CaptureStdoutOf(Fn fn)
{
    BeginStdoutCapture();
    fn();
    return EndStdoutCapture();
}

#endif
