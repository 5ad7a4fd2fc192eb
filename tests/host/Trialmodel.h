// A small stand-in model for exercising the entry code: y[n] = Gain * x[n] + 0.5 * x[n-1],
// with failures of each lifecycle step available on demand.
#ifndef TESTS_TRIALMODEL_H
#define TESTS_TRIALMODEL_H

#include "CircularBuffer.h"
#include "DFModel.h"

class Trialmodel : public Kolvane::DFModel {
public:
    Kolvane::CircularBuffer<double> Input;
    Kolvane::CircularBuffer<double> Output;
    double Gain = 1.0;
    double SamplesPerBit = 64.0;
    double BitTime = 3.2e-10;
    bool FailSetup = false;
    bool FailInitialize = false;
    long FailRunFrom = -1;  // firings from this count on fail; negative never
    bool FailFinalize = false;
    const char* ThrowIn = "";  // "Setup", "Initialize" or "Run" throws std::bad_alloc there

    Trialmodel() = default;
    Trialmodel(const Trialmodel&) = delete;
    Trialmodel& operator=(const Trialmodel&) = delete;
    ~Trialmodel() override;

    bool Setup() override;
    bool Initialize() override;
    bool Run() override;
    bool Finalize() override;

private:
    double* m_pdPrevious = nullptr;  // heap state, so that leaks and double frees show
    long m_iFirings = 0;
};

#endif
