// The transmitter's block path: the firing schedule of Run over a whole call's samples.
#include <initializer_list>

#include "BlockPath.h"
#include "Sabrek.h"

using GeneratedNetwork::BlockReadyWithoutNaN;

bool Sabrek::TryRunBlock(double* pdWave, size_t iCount)
{
    Subnetwork_Subnetwork6& S6 = Subnetwork6;
    Kolvane::TimeResponseFIR* const apBranch[4] = {&T1, &T2, &T3, &T4};
    const Kolvane::Limit* const apLimit[4] = {&Subnetwork1.Limit1, &Subnetwork2.Limit1, &Subnetwork3.Limit1,
                                              &Subnetwork4.Limit1};
    const Kolvane::Gain<double>* const apGain[4] = {&Gain2, &Gain3, &Gain4, &Gain5};
    const Kolvane::Gain<double>* const apNormalise[4] = {&S6.Gain2, &S6.Gain3, &S6.Gain4, &S6.Gain5};

    // Declined, before anything is touched: calls too short to gain; either selector failing
    // (which posts a message) or switching within the call (a constant source still emitting
    // its leading zeros); a response filter the array form cannot drive or a NaN in a delay
    // line or in the input, whose payload only the per-sample order reproduces.
    if (m_bPerSampleOnly || !m_pdBlockBranch || iCount < GeneratedNetwork::kBlockPathMinimumCall)
        return false;
    int iBranch = 0, iNormalise = 0;
    if (!GeneratedNetwork::SteadySelection(Const1, Mux1, iBranch) ||
        !GeneratedNetwork::SteadySelection(S6.Const1, S6.Mux1, iNormalise))
        return false;
    if (!BlockReadyWithoutNaN(T5))
        return false;
    for (Kolvane::TimeResponseFIR* pFir : apBranch)
        if (!BlockReadyWithoutNaN(*pFir))
            return false;
    if (GeneratedNetwork::AnyNaN(pdWave, iCount))
        return false;

    // Every branch's delay line takes its own limiter's output; only the selected branch's sums
    // can reach the output.
    for (size_t iDone = 0; iDone < iCount;) {
        const size_t m = iCount - iDone < Kolvane::TimeResponseFIR::kBlockChunk ? iCount - iDone
                                                                               : Kolvane::TimeResponseFIR::kBlockChunk;
        double* const x = pdWave + iDone;
        T5.RunBlock(x, x, m);
        Subnetwork5.Limit1.RunBlock(x, x, m);
        for (int i = 0; i < 4; ++i) {
            if (i == iBranch)
                continue;
            apLimit[i]->RunBlock(x, m_pdBlockBranch, m);
            apBranch[i]->AdvanceBlock(m_pdBlockBranch, m);
        }
        apLimit[iBranch]->RunBlock(x, m_pdBlockBranch, m);
        apBranch[iBranch]->RunBlock(m_pdBlockBranch, x, m);
        apGain[iBranch]->RunBlock(x, x, m);
        apNormalise[iNormalise]->RunBlock(x, x, m);
        S6.Gain1.RunBlock(x, x, m);
        Gain1.RunBlock(x, x, m);
        iDone += m;
    }
    Const1.RunBlock(iCount);
    S6.Const1.RunBlock(iCount);
    // As the last firing left them; Run writes both before each selector fires.
    Mux1.ControlValue = iBranch;
    S6.Mux1.ControlValue = iNormalise;
    return true;
}

bool Sabrek::SelectFirKernel(Kolvane::FirKernel eKernel)
{
    const Kolvane::FirBlockKernel<double> pfnKernel = Kolvane::FirBlockKernelOf(eKernel);
    if (!pfnKernel)
        return false;
    for (Kolvane::TimeResponseFIR* pFir : {&T1, &T2, &T3, &T4, &T5})
        pFir->SetBlockKernel(pfnKernel);
    return true;
}
