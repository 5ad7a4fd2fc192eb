// The receiver network: four selectable equalizer responses, each with its gain, feeding four
// selectable nonlinear stages (two clippers, two scaled tanh saturators).
#ifndef ONDRAVA_H
#define ONDRAVA_H

#include <cstddef>

#include "BlockPath.h"
#include "CircularBuffer.h"
#include "ConstUnTimed.h"
#include "DFModel.h"
#include "Fork.h"
#include "GeneratedNetwork.h"
#include "Gain.h"
#include "Limit.h"
#include "Mux.h"
#include "TimeResponseFIR.h"
#include "Trig.h"
#include "TypeConverter.h"

class Ondrava : public Kolvane::DFModel {
public:
    using Rounder = Kolvane::ScalarToScalar<Kolvane::CircularBuffer<double>, Kolvane::CircularBuffer<int>,
                                            Kolvane::TypeConverterRound>;
    using Selector = Kolvane::Mux<Kolvane::CircularBuffer<double> >;
    using Splitter = Kolvane::Fork<Kolvane::CircularBuffer<double> >;

    // The nonlinear stage; its branch classes hold blocks and parameters only.
    class Subnetwork_Subnetwork1 {
    public:
        // OutputGain * tanh(InputGain * x): the signal passes Gain1, Tanh1, then Gain2.
        template <class Values>
        class TanhBranch {
        public:
            Kolvane::TrigTanh Tanh1;
            Kolvane::Gain<double> Gain1;
            Kolvane::Gain<double> Gain2;
            double OutputGain = Values::OutputGain;
            double InputGain = Values::InputGain;

            bool Setup()
            {
                const bool bOk = Tanh1.Setup();
                Gain1.Factor = InputGain;
                Gain2.Factor = OutputGain;
                return bOk;
            }
        };
        // Saturators for EQ 2 and EQ 3.
        struct Subnetwork3Values {
            static constexpr double OutputGain = 0.142, InputGain = 2.422535211;
        };
        struct Subnetwork4Values {
            static constexpr double OutputGain = 0.037, InputGain = 2.353115727;
        };
        using Subnetwork_Subnetwork1_Subnetwork3 = TanhBranch<Subnetwork3Values>;
        using Subnetwork_Subnetwork1_Subnetwork4 = TanhBranch<Subnetwork4Values>;

        // Gain and clip for EQ 0 and EQ 1.
        struct Subnetwork1Values {
            static constexpr double LimitGain = 1.19, UpperLimit = 0.232, LowerLimit = -0.232;
        };
        struct Subnetwork2Values {
            static constexpr double LimitGain = 0.811, UpperLimit = 0.232, LowerLimit = -0.232;
        };
        using Subnetwork_Subnetwork1_Subnetwork1 = GeneratedNetwork::LimitBranch<Subnetwork1Values>;
        using Subnetwork_Subnetwork1_Subnetwork2 = GeneratedNetwork::LimitBranch<Subnetwork2Values>;

        Subnetwork_Subnetwork1_Subnetwork3 Subnetwork3;
        Subnetwork_Subnetwork1_Subnetwork4 Subnetwork4;
        Subnetwork_Subnetwork1_Subnetwork1 Subnetwork1;
        Subnetwork_Subnetwork1_Subnetwork2 Subnetwork2;
        Rounder Round1;
        Selector Mux1;
        Kolvane::CircularBuffer<int> ControlInput;
        Kolvane::ConstUnTimed<double> Const1;
        Splitter Fork1;
        double BranchSelect = 3.0;
        bool Setup();
    };

    Kolvane::CircularBuffer<double> Input;
    Kolvane::CircularBuffer<double> Output;
    int EQ = 3;
    double SamplesPerBit = 64.0;
    double BitTime = 3.2e-10;
    Subnetwork_Subnetwork1 Subnetwork1;
    Kolvane::TimeResponseFIR T3;
    Kolvane::TimeResponseFIR T4;
    Kolvane::TimeResponseFIR T1;
    Kolvane::TimeResponseFIR T2;
    Rounder Round1;
    Selector Mux1;
    Kolvane::CircularBuffer<int> ControlInput;
    Kolvane::ConstUnTimed<double> Const1;
    Kolvane::Gain<double> Gain1;
    Kolvane::Gain<double> Gain2;
    Kolvane::Gain<double> Gain3;
    Kolvane::Gain<double> Gain4;
    Splitter Fork1;

    Ondrava();
    Ondrava(const Ondrava&) = delete;
    Ondrava& operator=(const Ondrava&) = delete;
    ~Ondrava() override;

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
    double* m_pdConnection13 = nullptr;
    double* m_pdConnection14 = nullptr;
    int* m_piConnection15 = nullptr;
    double* m_pdConnection16 = nullptr;
    double* m_pdConnection17 = nullptr;
    double* m_pdConnection18 = nullptr;
    double* m_pdConnection19 = nullptr;
    double* m_pdConnection20 = nullptr;
    int* m_piConnection21 = nullptr;
    double* m_pdConnection22 = nullptr;
    double* m_pdConnection23 = nullptr;
    double* m_pdConnection24 = nullptr;
    double* m_pdConnection25 = nullptr;
    double* m_pdConnection26 = nullptr;
    double* m_pdConnection27 = nullptr;
    double* m_pdConnection28 = nullptr;
    double* m_pdConnection29 = nullptr;
    double* m_pdConnection30 = nullptr;
    double* m_pdConnection31 = nullptr;

public:
    double ModelSampleRate = 0.0;

private:
    // Last, so that the members the one-item firing uses keep their places.
    GeneratedNetwork::BlockPathState m_BlockPath;
};

#endif
