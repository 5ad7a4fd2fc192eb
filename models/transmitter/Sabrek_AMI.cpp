// Entry unit of the transmitter library: its model name and its parameter step.
#include "AmiEntry.h"
#include "AmiEntryPoints.h"
#include "AmiParamParser.h"
#include "Sabrek.h"

// Exposes the transmitter model through the three C entry points of the AMI interface, each
// forwarding to a shared template instantiated for this model, with the traits below supplying its
// name and parameter step.
template <>
struct AmiModelTraits<Sabrek> {
    static const char* Name() { return "Sabrek"; }

    // The timing is stored between the two look-ups.
    static void ReadParameters(AmiMemory<Sabrek>& memory, const char* pszParameters, double dBitTime)
    {
        Kolvane::AMI::ParamParser parser(pszParameters);
        // A failed look-up only adds a warning; the step returns nothing, so it carries on to the
        // timing and the next parameter.
        if (!parser.GetValue(memory.m_Model.PE, "Sabrek.PE"))
            AmiAppendParameterWarning(memory, "PE");
        AmiStoreTiming(memory, dBitTime);
        if (!parser.GetValue(memory.m_Model.gain_adjust, "Sabrek.gain_adjust"))
            AmiAppendParameterWarning(memory, "gain_adjust");
    }
};

extern "C" {

// The impulse matrix, its two sizes and the output-parameter string stay unnamed, so this entry
// neither reads nor changes them.
long AMI_Init(double*, long, long, double sample_interval, double bit_time, char* AMI_parameters_in, char**,
              void** AMI_memory_handle, char** msg)
{
    return AmiInit<Sabrek>(sample_interval, bit_time, AMI_parameters_in, AMI_memory_handle, msg);
}

long AMI_GetWave(double* wave, long wave_size, double* clock_times, char**, void* AMI_memory)
{
    return AmiGetWave<Sabrek>(wave, wave_size, clock_times, AMI_memory);
}

long AMI_Close(void* AMI_memory) { return AmiClose<Sabrek>(AMI_memory); }
}
