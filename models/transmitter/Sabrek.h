// The transmitter network: a common response and clipper, four selectable shaping branches
// (gain and clip, response, gain), the matching output normalisation and a final gain.
#ifndef SABREK_H
#define SABREK_H

#include <cstddef>

#include "BlockPath.h"
#include "CircularBuffer.h"
#include "ConstUnTimed.h"
#include "DFModel.h"
#include "Fork.h"
#include "Gain.h"
#include "GeneratedNetwork.h"
#include "Limit.h"
#include "Mux.h"
#include "TimeResponseFIR.h"
#include "TypeConverter.h"

class Sabrek : public Kolvane::DFModel {
public:
    using Rounder = Kolvane::ScalarToScalar<Kolvane::CircularBuffer<double>, Kolvane::CircularBuffer<int>,
                                            Kolvane::TypeConverterRound>;
    using Selector = Kolvane::Mux<Kolvane::CircularBuffer<double> >;
    using Splitter = Kolvane::Fork<Kolvane::CircularBuffer<double> >;

    // Gain and clip before each branch response (1 to 4) and after the common response (5).
    struct Subnetwork1Values {
        static constexpr double LimitGain = 12.3, UpperLimit = 0.356, LowerLimit = -0.356;
    };
    struct Subnetwork2Values {
        static constexpr double LimitGain = 11.8, UpperLimit = 0.332, LowerLimit = -0.332;
    };
    struct Subnetwork3Values {
        static constexpr double LimitGain = 12.4, UpperLimit = 0.397, LowerLimit = -0.397;
    };
    struct Subnetwork4Values {
        static constexpr double LimitGain = 12.3, UpperLimit = 0.429, LowerLimit = -0.429;
    };
    struct Subnetwork5Values {
        static constexpr double LimitGain = 1.0, UpperLimit = 0.397, LowerLimit = -0.397;
    };
    using Subnetwork_Subnetwork1 = GeneratedNetwork::LimitBranch<Subnetwork1Values>;
    using Subnetwork_Subnetwork2 = GeneratedNetwork::LimitBranch<Subnetwork2Values>;
    using Subnetwork_Subnetwork3 = GeneratedNetwork::LimitBranch<Subnetwork3Values>;
    using Subnetwork_Subnetwork4 = GeneratedNetwork::LimitBranch<Subnetwork4Values>;
    using Subnetwork_Subnetwork5 = GeneratedNetwork::LimitBranch<Subnetwork5Values>;

    // The output normalisation: each branch's amplitude gain, the selected one, then OutputGain.
    class Subnetwork_Subnetwork6 {
    public:
        Rounder Round1;
        Selector Mux1;
        Kolvane::CircularBuffer<int> ControlInput;
        Kolvane::ConstUnTimed<double> Const1;
        Kolvane::Gain<double> Gain1;
        Kolvane::Gain<double> Gain2;
        Kolvane::Gain<double> Gain3;
        Kolvane::Gain<double> Gain4;
        Kolvane::Gain<double> Gain5;
        Splitter Fork1;
        double BranchSelect = 3.0;
        double OutputGain = 0.35;
        bool Setup();
    };

    Kolvane::CircularBuffer<double> Input;
    Kolvane::CircularBuffer<double> Output;
    int PE = 3;
    double SamplesPerBit = 64.0;
    double BitTime = 3.2e-10;
    double gain_adjust = 1.0;
    Subnetwork_Subnetwork1 Subnetwork1;
    Subnetwork_Subnetwork2 Subnetwork2;
    Subnetwork_Subnetwork3 Subnetwork3;
    Subnetwork_Subnetwork4 Subnetwork4;
    Subnetwork_Subnetwork5 Subnetwork5;
    Subnetwork_Subnetwork6 Subnetwork6;
    Kolvane::TimeResponseFIR T2;
    Kolvane::TimeResponseFIR T4;
    Kolvane::TimeResponseFIR T3;
    Kolvane::TimeResponseFIR T1;
    Kolvane::TimeResponseFIR T5;
    Rounder Round1;
    Selector Mux1;
    Kolvane::CircularBuffer<int> ControlInput;
    Kolvane::ConstUnTimed<double> Const1;
    Kolvane::Gain<double> Gain1;
    Kolvane::Gain<double> Gain2;
    Kolvane::Gain<double> Gain3;
    Kolvane::Gain<double> Gain4;
    Kolvane::Gain<double> Gain5;
    Splitter Fork1;

    Sabrek();
    Sabrek(const Sabrek&) = delete;
    Sabrek& operator=(const Sabrek&) = delete;
    ~Sabrek() override;

    bool Setup() override;
    bool Initialize() override;
    bool Run() override;
    bool Finalize() override;

    bool RunEquations();
    void DeleteArrayParameters();
    void DeleteBuffers();

    // A whole AMI_GetWave call at once, over arrays instead of one-item connections, leaving the
    // delay lines and constant-source counts as iCount Run calls would. Declines, touching
    // nothing, whenever the per-sample path could behave differently or would be faster; the
    // caller then fires Run per sample.
    bool TryRunBlock(double* pdWave, size_t iCount);

    // Test hooks: take the per-sample path always, or drive the response filters' array form
    // with another kernel after Initialize (false when the CPU lacks it).
    void ForcePerSamplePath(bool bForce) { m_BlockPath.ForcePerSample(bForce); }
    bool SelectFirKernel(Kolvane::FirKernel eKernel) { return m_BlockPath.SelectKernel(eKernel); }

private:
    // One item of storage per connection, numbered as the wiring in Initialize lists them.
    double* m_pdConnection01 = nullptr;
    Kolvane::CircularBuffer<double> NetworkInput;
    double* m_pdConnection02 = nullptr;
    Kolvane::CircularBuffer<double> NetworkOutput;
    double* m_pdConnection03 = nullptr;
    double* m_pdConnection04 = nullptr;
    double* m_pdConnection05 = nullptr;
    double* m_pdConnection06 = nullptr;
    double* m_pdConnection07 = nullptr;
    double* m_pdConnection08 = nullptr;
    double* m_pdConnection09 = nullptr;
    double* m_pdConnection10 = nullptr;
    double* m_pdConnection11 = nullptr;
    double* m_pdConnection12 = nullptr;
    int* m_piConnection13 = nullptr;
    double* m_pdConnection14 = nullptr;
    double* m_pdConnection15 = nullptr;
    double* m_pdConnection16 = nullptr;
    double* m_pdConnection17 = nullptr;
    double* m_pdConnection18 = nullptr;
    double* m_pdConnection19 = nullptr;
    double* m_pdConnection20 = nullptr;
    double* m_pdConnection21 = nullptr;
    double* m_pdConnection22 = nullptr;
    double* m_pdConnection23 = nullptr;
    double* m_pdConnection24 = nullptr;
    int* m_piConnection25 = nullptr;
    double* m_pdConnection26 = nullptr;
    double* m_pdConnection27 = nullptr;
    double* m_pdConnection28 = nullptr;
    double* m_pdConnection29 = nullptr;
    double* m_pdConnection30 = nullptr;
    double* m_pdConnection31 = nullptr;
    double* m_pdConnection32 = nullptr;
    double* m_pdConnection33 = nullptr;
    double* m_pdConnection34 = nullptr;
    double* m_pdConnection35 = nullptr;

public:
    double ModelSampleRate = 0.0;

private:
    // Last, so that the members the one-item firing uses keep their places.
    GeneratedNetwork::BlockPathState m_BlockPath;
};

#endif
