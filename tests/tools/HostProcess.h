// Runs ami_host as a separate process and keeps what it printed, and the scratch files it reads.
#ifndef TESTS_TOOLS_HOSTPROCESS_H
#define TESTS_TOOLS_HOSTPROCESS_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct ProcessResult {
    int iExit = -1;  // the exit status, or -1 when the process did not exit by itself
    std::string strOut;
    std::string strErr;
};

// One folder per test, removed with everything in it when the test ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        static int giFolders = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("ami-host-test-" + std::to_string(::getpid()) + "-" + std::to_string(++giFolders));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path(const std::string& strName) const { return (m_path / strName).string(); }
    std::string Folder() const { return m_path.string(); }

    // Writes the bytes as they are, embedded NULs included.
    std::string Write(const std::string& strName, const std::string& strBytes) const
    {
        const std::string strPath = Path(strName);
        std::ofstream file(strPath, std::ios::binary);
        file.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
        return strPath;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadFile(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::stringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

// Runs the program with the arguments and "NAME=value" settings added to this process's
// environment; stdout and stderr go to files in the folder.
inline ProcessResult RunProcess(const ScratchFolder& folder, const std::vector<std::string>& vArgs,
                                const std::vector<std::string>& vSettings = {})
{
    static int giRuns = 0;
    const std::string strOut = folder.Path("stdout-" + std::to_string(++giRuns));
    const std::string strErr = folder.Path("stderr-" + std::to_string(giRuns));
    std::vector<char*> vArgv;
    for (const std::string& str : vArgs)
        vArgv.push_back(const_cast<char*>(str.c_str()));
    vArgv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int iOut = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int iErr = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (iOut < 0 || iErr < 0 || ::dup2(iOut, 1) < 0 || ::dup2(iErr, 2) < 0)
            ::_exit(126);
        for (const std::string& str : vSettings)
            ::putenv(const_cast<char*>(str.c_str()));
        ::execv(vArgv[0], vArgv.data());
        ::_exit(127);
    }
    ProcessResult result;
    int iStatus = 0;
    if (pid < 0 || ::waitpid(pid, &iStatus, 0) != pid) {
        ADD_FAILURE() << "cannot run " << vArgs[0];
        return result;
    }
    if (WIFEXITED(iStatus))
        result.iExit = WEXITSTATUS(iStatus);
    result.strOut = ReadFile(strOut);
    result.strErr = ReadFile(strErr);
    return result;
}

// The samples of a waveform file that holds nothing but one number a line.
inline std::vector<double> ReadSamples(const std::string& strPath)
{
    std::vector<double> v;
    std::ifstream file(strPath);
    std::string strLine;
    while (std::getline(file, strLine))
        v.push_back(std::strtod(strLine.c_str(), nullptr));
    return v;
}

// One sample a line, written so that it reads back to the same double.
inline std::string SampleText(const std::vector<double>& v)
{
    std::string str;
    char sz[40];
    for (double d : v) {
        std::snprintf(sz, sizeof sz, "%.17g\n", d);
        str += sz;
    }
    return str;
}

// Replaces every {name} in the text by its value.
inline std::string Expand(std::string str, const std::string& strName, const std::string& strValue)
{
    const std::string strKey = "{" + strName + "}";
    for (size_t i = str.find(strKey); i != std::string::npos; i = str.find(strKey, i + strValue.size()))
        str.replace(i, strKey.size(), strValue);
    return str;
}

#endif
