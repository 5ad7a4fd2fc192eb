// Loads a model library as a host does (dlopen with RTLD_NOW) and calls its entry points.
#ifndef TESTS_AMILIBRARY_H
#define TESTS_AMILIBRARY_H

#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

// Opens a model library, resolves its three AMI entry points into function pointers, and drives
// one model instance through them. A failed load or a missing symbol is recorded as a test failure
// and leaves pointers null, so Loaded must be checked before a session is made. AmiSession calls
// AMI_Init in its constructor and keeps the handle, the message pointer and the parameter text. It
// holds the library by reference, so the library must outlive it.
class AmiLibrary {
public:
    using InitFn = long (*)(double*, long, long, double, double, char*, char**, void**, char**);
    using GetWaveFn = long (*)(double*, long, double*, char**, void*);
    using CloseFn = long (*)(void*);

    explicit AmiLibrary(const char* pszPath) : m_pLibrary(dlopen(pszPath, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_pLibrary) {
            ADD_FAILURE() << dlerror();
            return;
        }
        Init = reinterpret_cast<InitFn>(dlsym(m_pLibrary, "AMI_Init"));
        GetWave = reinterpret_cast<GetWaveFn>(dlsym(m_pLibrary, "AMI_GetWave"));
        Close = reinterpret_cast<CloseFn>(dlsym(m_pLibrary, "AMI_Close"));
        if (!Init || !GetWave || !Close)
            ADD_FAILURE() << "missing entry point in " << pszPath;
    }
    ~AmiLibrary()
    {
        if (m_pLibrary)
            dlclose(m_pLibrary);
    }
    // A copy would close the same library handle twice.
    AmiLibrary(const AmiLibrary&) = delete;
    AmiLibrary& operator=(const AmiLibrary&) = delete;

    bool Loaded() const { return Init && GetWave && Close; }

    InitFn Init = nullptr;
    GetWaveFn GetWave = nullptr;
    CloseFn Close = nullptr;

private:
    void* m_pLibrary;
};

// One model instance driven through the entry points; closes itself if the test did not.
class AmiSession {
public:
    // Takes the bit time before the sample interval, the reverse of AMI_Init's order. The text is
    // copied because AMI_Init wants a writable buffer, and it stays alive as long as the session.
    AmiSession(AmiLibrary& library, const std::string& strParameters, double dBitTime, double dSampleInterval)
        : m_library(library), m_vParameters(strParameters.begin(), strParameters.end())
    {
        m_vParameters.push_back('\0');
        InitResult = m_library.Init(nullptr, 0, 0, dSampleInterval, dBitTime, m_vParameters.data(), nullptr,
                                    &Handle, &Message);
    }
    ~AmiSession()
    {
        // Tests the handle, not InitResult, since a failed AMI_Init can still hand out a handle
        // that needs closing.
        if (Handle)
            m_library.Close(Handle);
    }
    AmiSession(const AmiSession&) = delete;
    AmiSession& operator=(const AmiSession&) = delete;

    // Streams the samples in place through consecutive AMI_GetWave calls of the given sizes.
    long GetWave(std::vector<double>& vWave, size_t iStart, size_t iCount)
    {
        // Reset for each call, so that a -1.0 found afterwards was written by that call.
        ClockTime = 0.0;
        return m_library.GetWave(vWave.data() + iStart, static_cast<long>(iCount), &ClockTime, nullptr, Handle);
    }

    long Close()
    {
        const long iResult = m_library.Close(Handle);
        // Keeps the destructor from closing the handle a second time.
        Handle = nullptr;
        return iResult;
    }

    // Reads through the pointer afresh each time, so text added by later calls is seen. The
    // substitute tells a null pointer from an empty text.
    std::string Text() const { return Message ? std::string(Message) : std::string("(not set)"); }

    long InitResult = -1;
    void* Handle = nullptr;
    char* Message = nullptr;
    double ClockTime = 0.0;

private:
    AmiLibrary& m_library;
    std::vector<char> m_vParameters;
};

#endif
