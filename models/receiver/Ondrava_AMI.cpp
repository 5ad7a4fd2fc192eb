// Entry unit of the receiver library: its model name and its parameter step.
#include "AmiEntry.h"
#include "AmiEntryPoints.h"
#include "AmiParamParser.h"
#include "Ondrava.h"

template <>
struct AmiModelTraits<Ondrava> {
    static const char* Name() { return "Ondrava"; }

    static void ReadParameters(AmiMemory<Ondrava>& memory, const char* pszParameters, double dBitTime)
    {
        Kolvane::AMI::ParamParser parser(pszParameters);
        // A failed read of EQ adds a warning and does not stop the start-up; the timing below is
        // stored either way.
        if (!parser.GetValue(memory.m_Model.EQ, "Ondrava.EQ"))
            AmiAppendParameterWarning(memory, "EQ");
        AmiStoreTiming(memory, dBitTime);
    }
};

extern "C" {

// The impulse matrix, its two sizes and the output parameter string are left unnamed, so this call
// cannot alter the impulse response or return parameters. The waveform is handled in AMI_GetWave.
long AMI_Init(double*, long, long, double sample_interval, double bit_time, char* AMI_parameters_in, char**,
              void** AMI_memory_handle, char** msg)
{
    return AmiInit<Ondrava>(sample_interval, bit_time, AMI_parameters_in, AMI_memory_handle, msg);
}

long AMI_GetWave(double* wave, long wave_size, double* clock_times, char**, void* AMI_memory)
{
    return AmiGetWave<Ondrava>(wave, wave_size, clock_times, AMI_memory);
}

long AMI_Close(void* AMI_memory) { return AmiClose<Ondrava>(AMI_memory); }
}
