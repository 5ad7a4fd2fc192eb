// Stand-in model for the entry-code tests.
#include "Trialmodel.h"

#include <cstring>
#include <new>

#include "DFErrorHandler.h"

namespace {
// Stands for memory running out inside a lifecycle step.
void s_ThrowIf(const char* pszThrowIn, const char* pszStep)
{
    if (std::strcmp(pszThrowIn, pszStep) == 0)
        throw std::bad_alloc();
}
}  // namespace

Trialmodel::~Trialmodel() { delete[] m_pdPrevious; }

bool Trialmodel::Setup()
{
    s_ThrowIf(ThrowIn, "Setup");
    bool bOk = true;
    // The negated comparison also refuses NaN, which a plain <= 0.0 test would let through.
    if (!(SamplesPerBit > 0.0)) {
        Kolvane::DFErrorHandler::PostError(this, "SamplesPerBit must be > 0");
        bOk = false;
    }
    if (FailSetup) {
        Kolvane::DFErrorHandler::PostError(this, "Setup fails on request");
        bOk = false;
    }
    Input.SetRate(1);
    Output.SetRate(1);
    return bOk;
}

bool Trialmodel::Initialize()
{
    delete[] m_pdPrevious;
    // The parentheses zero the element, so the first firing after Initialize gives just Gain * x.
    m_pdPrevious = new double[1]();
    // Throws while m_pdPrevious already owns the new array, which leaves the destructor to free
    // it.
    s_ThrowIf(ThrowIn, "Initialize");
    m_iFirings = 0;
    return !FailInitialize;
}

bool Trialmodel::Run()
{
    // With FailRunFrom = 2, counts 0 and 1 succeed; the next firing fails without counting, so
    // later ones keep failing until Initialize.
    if (FailRunFrom >= 0 && m_iFirings >= FailRunFrom)
        return false;
    s_ThrowIf(ThrowIn, "Run");
    ++m_iFirings;
    const double x = Input[0];
    Output[0] = Gain * x + 0.5 * m_pdPrevious[0];
    m_pdPrevious[0] = x;
    return true;
}

bool Trialmodel::Finalize()
{
    delete[] m_pdPrevious;
    // Null makes a repeated Finalize or the destructor delete nothing.
    m_pdPrevious = nullptr;
    return !FailFinalize;
}
