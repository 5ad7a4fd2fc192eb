// Entry unit of the stand-in model. Its parameter step reads plain "key=value" words, so that
// the entry code can be tested before the real parameter reader exists:
// gain=<real> (missing: a parameter warning), fail_setup, fail_initialize, fail_run_from=<n>,
// fail_finalize, throw_in_setup, throw_in_initialize, throw_in_run.
#include <cstdlib>
#include <cstring>

#include "AmiEntry.h"
#include "AmiEntryPoints.h"
#include "Trialmodel.h"

template <>
struct AmiModelTraits<Trialmodel> {
    static const char* Name() { return "Trialmodel"; }

    static void ReadParameters(AmiMemory<Trialmodel>& memory, const char* pszParameters, double dBitTime)
    {
        Trialmodel& model = memory.m_Model;
        const char* psz = pszParameters ? pszParameters : "";
        if (const char* pszGain = std::strstr(psz, "gain="))
            model.Gain = std::strtod(pszGain + 5, nullptr);
        else
            AmiAppendParameterWarning(memory, "gain");
        model.FailSetup = std::strstr(psz, "fail_setup") != nullptr;
        model.FailInitialize = std::strstr(psz, "fail_initialize") != nullptr;
        model.FailFinalize = std::strstr(psz, "fail_finalize") != nullptr;
        const char* const kThrowWords[][2] = {
            {"throw_in_setup", "Setup"}, {"throw_in_initialize", "Initialize"}, {"throw_in_run", "Run"}};
        for (const auto& word : kThrowWords)
            if (std::strstr(psz, word[0]))
                model.ThrowIn = word[1];
        if (const char* pszRun = std::strstr(psz, "fail_run_from="))
            model.FailRunFrom = std::strtol(pszRun + 14, nullptr, 10);
        AmiStoreTiming(memory, dBitTime);
    }
};

extern "C" {

long AMI_Init(double*, long, long, double sample_interval, double bit_time, char* AMI_parameters_in, char**,
              void** AMI_memory_handle, char** msg)
{
    return AmiInit<Trialmodel>(sample_interval, bit_time, AMI_parameters_in, AMI_memory_handle, msg);
}

long AMI_GetWave(double* wave, long wave_size, double* clock_times, char**, void* AMI_memory)
{
    return AmiGetWave<Trialmodel>(wave, wave_size, clock_times, AMI_memory);
}

long AMI_Close(void* AMI_memory) { return AmiClose<Trialmodel>(AMI_memory); }
}
