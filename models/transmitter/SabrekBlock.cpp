// The transmitter's block path: the firing schedule of Run over a whole call's samples.
#include <initializer_list>

#include "BlockPath.h"
#include "Sabrek.h"

// The selector inputs that Initialize wires (Mux1.Inputs[i] from Gain<i+2> after T<i+1>, whose
// input is Subnetwork<i+1>'s limiter; S6.Mux1.Inputs[i] from S6.Gain<i+2>) are the indices of
// the arrays below; Run fires every one of them.
bool Sabrek::TryRunBlock(double* pdWave, size_t iCount)
{
    Subnetwork_Subnetwork6& S6 = Subnetwork6;
    Kolvane::TimeResponseFIR* const apBranch[4] = {&T1, &T2, &T3, &T4};
    const Kolvane::Limit* const apLimit[4] = {&Subnetwork1.Limit1, &Subnetwork2.Limit1, &Subnetwork3.Limit1,
                                              &Subnetwork4.Limit1};
    const Kolvane::Gain<double>* const apGain[4] = {&Gain2, &Gain3, &Gain4, &Gain5};
    const Kolvane::Gain<double>* const apNormalise[4] = {&S6.Gain2, &S6.Gain3, &S6.Gain4, &S6.Gain5};

    // Declined, before anything is touched: a NaN in the input, in a delay line or in a factor,
    // whose payload only the per-sample order reproduces; calls too short to gain; either
    // selector failing (which posts a message) or switching within the call (a constant source
    // still emitting its leading zeros); a response filter the array form cannot drive.
    if (!m_BlockPath.AdmitsCall(pdWave, iCount, {&T5, &T1, &T2, &T3, &T4}))
        return false;
    int iBranch = 0, iNormalise = 0;
    if (!GeneratedNetwork::SteadySelection(Const1, Mux1, iBranch) ||
        !GeneratedNetwork::SteadySelection(S6.Const1, S6.Mux1, iNormalise))
        return false;
    if (GeneratedNetwork::AnyNaN({Subnetwork5.Limit1.K, apLimit[0]->K, apLimit[1]->K, apLimit[2]->K, apLimit[3]->K,
                                  apGain[iBranch]->Factor, apNormalise[iNormalise]->Factor, S6.Gain1.Factor,
                                  Gain1.Factor}))
        return false;

    // Every branch's delay line takes its own limiter's output; only the selected branch's sums
    // can reach the output.
    double* const pdBranch = m_BlockPath.Scratch();
    Kolvane::TimeResponseFIR::InPasses(pdWave, iCount, [&](double* x, size_t m) {
        T5.RunBlock(x, x, m, m_BlockPath.Line(), m_BlockPath.Kernel());
        Subnetwork5.Limit1.RunBlock(x, x, m);
        for (int i = 0; i < 4; ++i) {
            if (i == iBranch)
                continue;
            apLimit[i]->RunBlock(x, pdBranch, m);
            apBranch[i]->AdvanceBlock(pdBranch, m);
        }
        apLimit[iBranch]->RunBlock(x, pdBranch, m);
        apBranch[iBranch]->RunBlock(pdBranch, x, m, m_BlockPath.Line(), m_BlockPath.Kernel());
        apGain[iBranch]->RunBlock(x, x, m);
        apNormalise[iNormalise]->RunBlock(x, x, m);
        S6.Gain1.RunBlock(x, x, m);
        Gain1.RunBlock(x, x, m);
    });
    GeneratedNetwork::AdvanceSelection(Const1, Mux1, iBranch, iCount);
    GeneratedNetwork::AdvanceSelection(S6.Const1, S6.Mux1, iNormalise, iCount);
    return true;
}
