// The receiver's block path: the firing schedule of Run over a whole call's samples.
#include <initializer_list>

#include "BlockPath.h"
#include "Ondrava.h"

// The selector inputs that Initialize wires (Mux1.Inputs[i] from Gain<i+1> after T<i+1>,
// S.Mux1.Inputs[i] from the stage of Subnetwork<i+1>) are the indices of the arrays and the
// switch below; Run fires every one of them.
bool Ondrava::TryRunBlock(double* pdWave, size_t iCount)
{
    Subnetwork_Subnetwork1& S = Subnetwork1;
    Kolvane::TimeResponseFIR* const apResponse[4] = {&T1, &T2, &T3, &T4};
    const Kolvane::Gain<double>* const apGain[4] = {&Gain1, &Gain2, &Gain3, &Gain4};

    // Declined, before anything is touched: a NaN in the input, in a delay line or in a factor,
    // whose payload only the per-sample order reproduces; calls too short to gain; either
    // selector failing (which posts a message) or switching within the call (a constant source
    // still emitting its leading zeros); a response filter the array form cannot drive.
    if (!m_BlockPath.AdmitsCall(pdWave, iCount, {&T1, &T2, &T3, &T4}))
        return false;
    int iResponse = 0, iStage = 0;
    if (!GeneratedNetwork::SteadySelection(Const1, Mux1, iResponse) ||
        !GeneratedNetwork::SteadySelection(S.Const1, S.Mux1, iStage))
        return false;
    if (GeneratedNetwork::AnyNaN({apGain[iResponse]->Factor, S.Subnetwork1.Limit1.K, S.Subnetwork2.Limit1.K,
                                  S.Subnetwork3.Gain1.Factor, S.Subnetwork3.Gain2.Factor, S.Subnetwork4.Gain1.Factor,
                                  S.Subnetwork4.Gain2.Factor}))
        return false;

    // Every response sees the input; only the selected one's sums can reach the output, and
    // only the selected stage's values.
    Kolvane::TimeResponseFIR::InPasses(pdWave, iCount, [&](double* x, size_t m) {
        for (int i = 0; i < 4; ++i)
            if (i != iResponse)
                apResponse[i]->AdvanceBlock(x, m);
        apResponse[iResponse]->RunBlock(x, x, m, m_BlockPath.Line(), m_BlockPath.Kernel());
        apGain[iResponse]->RunBlock(x, x, m);
        switch (iStage) {
        case 0: S.Subnetwork1.Limit1.RunBlock(x, x, m); break;
        case 1: S.Subnetwork2.Limit1.RunBlock(x, x, m); break;
        case 2:
            S.Subnetwork3.Gain1.RunBlock(x, x, m);
            S.Subnetwork3.Tanh1.RunBlock(x, x, m);
            S.Subnetwork3.Gain2.RunBlock(x, x, m);
            break;
        default:
            S.Subnetwork4.Gain1.RunBlock(x, x, m);
            S.Subnetwork4.Tanh1.RunBlock(x, x, m);
            S.Subnetwork4.Gain2.RunBlock(x, x, m);
            break;
        }
    });
    GeneratedNetwork::AdvanceSelection(Const1, Mux1, iResponse, iCount);
    GeneratedNetwork::AdvanceSelection(S.Const1, S.Mux1, iStage, iCount);
    return true;
}
