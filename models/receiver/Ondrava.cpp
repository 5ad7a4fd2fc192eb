// The receiver network: construction, set-up, wiring, firing schedule and teardown.
#include "Ondrava.h"

#include "GeneratedNetwork.h"

using GeneratedNetwork::Connect;
using GeneratedNetwork::Release;
using Kolvane::Collect;

// Every part is set up, in declaration order, whatever an earlier one returned.
bool Ondrava::Subnetwork_Subnetwork1::Setup()
{
    bool bAll = true;
    // Setup turns these two members into the factors of Gain2 and Gain1, so they must be written
    // first. Any value a caller put in them earlier is overwritten here. For small signals this
    // branch amplifies by about 0.142 * 2.4225 = 0.344, and its output stays within +/-0.142.
    Subnetwork3.OutputGain = Subnetwork3Values::OutputGain;
    Subnetwork3.InputGain = Subnetwork3Values::InputGain;
    Collect(bAll, Subnetwork3.Setup());
    Subnetwork4.OutputGain = Subnetwork4Values::OutputGain;
    Subnetwork4.InputGain = Subnetwork4Values::InputGain;
    Collect(bAll, Subnetwork4.Setup());
    // With a gain of 1.19 and bounds of +/-0.232, Subnetwork1 starts to clip at an input of about
    // 0.195. Subnetwork2, with 0.811, starts at about 0.286.
    Collect(bAll, GeneratedNetwork::SetupLimitBranch(Subnetwork1));
    Collect(bAll, GeneratedNetwork::SetupLimitBranch(Subnetwork2));
    Collect(bAll, GeneratedNetwork::SetupFourWaySelector(Mux1));
    Const1.InitialDelay = 0;
    // The owner must write BranchSelect before calling this Setup, or the member's default of 3.0
    // picks the branch.
    Const1.Value = BranchSelect;
    // The outputs must exist before Ondrava::Initialize binds Outputs[0] to Outputs[3].
    Fork1.Outputs.Initialize(4);
    return bAll;
}

Ondrava::Ondrava() {}

Ondrava::~Ondrava()
{
    // After a Finalize both calls find null connection and table pointers and free nothing twice;
    // without one, they are what returns the memory.
    DeleteBuffers();
    DeleteArrayParameters();
}

// Derives the rate at which the response tables are resampled. The defaults give 64 / 3.2e-10 =
// 2e11 samples per second, or 5 ps a sample, so a 999 ps table makes floor(199.8) + 1 = 200 taps.
// The result is always true, which is why Setup does not collect it.
bool Ondrava::RunEquations()
{
    ModelSampleRate = GeneratedNetwork::SampleRate(SamplesPerBit, BitTime);
    return true;
}

void Ondrava::DeleteArrayParameters()
{
    GeneratedNetwork::ReleaseTableCopies(T3);
    GeneratedNetwork::ReleaseTableCopies(T4);
    GeneratedNetwork::ReleaseTableCopies(T1);
    GeneratedNetwork::ReleaseTableCopies(T2);
}

bool Ondrava::Setup()
{
#include "OndravaResponseTables.inc"

    bool bAll = true;
    // SetupImpulseResponse overwrites the table pointers with new arrays, so a repeated Setup
    // would leak the old copies without this.
    DeleteArrayParameters();
    // Must come before the filters are set up, since they take ModelSampleRate. A zero BitTime
    // with a positive SamplesPerBit gives an infinite rate, which the tap bound refuses.
    RunEquations();
    // The inner stage gets the same index as the outer selector below, so one EQ value picks a
    // filter and its matching nonlinear stage: 0 is T1 with Subnetwork1, 1 is T2 with Subnetwork2,
    // 2 is T3 with Subnetwork3, 3 is T4 with Subnetwork4.
    Subnetwork1.BranchSelect = static_cast<double>(EQ);
    Collect(bAll, Subnetwork1.Setup());
    Collect(bAll, GeneratedNetwork::SetupImpulseResponse(T3, T3_m_pdResponse, T3_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, GeneratedNetwork::SetupImpulseResponse(T4, T4_m_pdResponse, T4_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, GeneratedNetwork::SetupImpulseResponse(T1, T1_m_pdResponse, T1_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, GeneratedNetwork::SetupImpulseResponse(T2, T2_m_pdResponse, T2_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, GeneratedNetwork::SetupFourWaySelector(Mux1));
    Const1.InitialDelay = 0;
    Const1.Value = static_cast<double>(EQ);
    Gain1.Factor = 0.43186698;
    Gain2.Factor = 0.639734835;
    Gain3.Factor = 1.507474589;
    Gain4.Factor = 6.6911382;
    Fork1.Outputs.Initialize(4);
    Input.SetRate(1);
    Output.SetRate(1);
    return bAll;
}

bool Ondrava::Initialize()
{
    // Connect overwrites its pointer without freeing it, so storage from an earlier Initialize has
    // to go first.
    DeleteBuffers();
    Subnetwork_Subnetwork1& S = Subnetwork1;
    // TryRunBlock (OndravaBlock.cpp) follows this wiring over arrays; change both together.
    //      memory            first (writes, but rows 1 and 2)  second (reads)
    Connect(m_pdConnection01, NetworkInput,                     Fork1.Input);
    // Here the selector, named second, is the writer; Run copies the item out through
    // NetworkOutput.
    Connect(m_pdConnection02, NetworkOutput,                    S.Mux1.Output);
    Connect(m_pdConnection03, T3.Output,                        Gain3.Input);
    Connect(m_pdConnection04, T4.Output,                        Gain4.Input);
    Connect(m_pdConnection05, T1.Output,                        Gain1.Input);
    Connect(m_pdConnection06, T2.Output,                        Gain2.Input);
    Connect(m_pdConnection07, S.Subnetwork3.Tanh1.Output,       S.Subnetwork3.Gain2.Input);
    Connect(m_pdConnection08, S.Subnetwork3.Gain1.Output,       S.Subnetwork3.Tanh1.Input);
    Connect(m_pdConnection09, S.Subnetwork3.Gain2.Output,       S.Mux1.Inputs[2]);
    Connect(m_pdConnection10, S.Subnetwork4.Tanh1.Output,       S.Subnetwork4.Gain2.Input);
    Connect(m_pdConnection11, S.Subnetwork4.Gain1.Output,       S.Subnetwork4.Tanh1.Input);
    Connect(m_pdConnection12, S.Subnetwork4.Gain2.Output,       S.Mux1.Inputs[3]);
    // The input number, not the row order, ties a branch to its EQ value.
    Connect(m_pdConnection13, S.Subnetwork1.Limit1.Output,      S.Mux1.Inputs[0]);
    Connect(m_pdConnection14, S.Subnetwork2.Limit1.Output,      S.Mux1.Inputs[1]);
    Connect(m_piConnection15, S.Round1.Output,                  S.ControlInput);
    Connect(m_pdConnection16, S.Const1.Output,                  S.Round1.Input);
    Connect(m_pdConnection17, S.Fork1.Outputs[0],               S.Subnetwork3.Gain1.Input);
    Connect(m_pdConnection18, S.Fork1.Outputs[1],               S.Subnetwork4.Gain1.Input);
    Connect(m_pdConnection19, S.Fork1.Outputs[2],               S.Subnetwork1.Limit1.Input);
    Connect(m_pdConnection20, S.Fork1.Outputs[3],               S.Subnetwork2.Limit1.Input);
    Connect(m_piConnection21, Round1.Output,                    ControlInput);
    // Joins the two stages: the equalized sample chosen by the outer selector feeds all four
    // nonlinear branches.
    Connect(m_pdConnection22, Mux1.Output,                      S.Fork1.Input);
    Connect(m_pdConnection23, Const1.Output,                    Round1.Input);
    Connect(m_pdConnection24, Gain1.Output,                     Mux1.Inputs[0]);
    Connect(m_pdConnection25, Gain2.Output,                     Mux1.Inputs[1]);
    Connect(m_pdConnection26, Gain3.Output,                     Mux1.Inputs[2]);
    Connect(m_pdConnection27, Gain4.Output,                     Mux1.Inputs[3]);
    // Fork outputs follow the filters' declaration order, not EQ: output 0 feeds T3, whose result
    // reaches selector input 2.
    Connect(m_pdConnection28, Fork1.Outputs[0],                 T3.Input);
    Connect(m_pdConnection29, Fork1.Outputs[1],                 T4.Input);
    Connect(m_pdConnection30, Fork1.Outputs[2],                 T1.Input);
    Connect(m_pdConnection31, Fork1.Outputs[3],                 T2.Input);

    // Delay lines cannot fail; only the limiters and constant sources report.
    T3.Initialize();
    T4.Initialize();
    T1.Initialize();
    T2.Initialize();
    bool bAll = true;
    Collect(bAll, S.Subnetwork1.Limit1.Initialize());
    Collect(bAll, S.Subnetwork2.Limit1.Initialize());
    Collect(bAll, S.Const1.Initialize());
    Collect(bAll, Const1.Initialize());
    // The filters are listed by EQ value here, unlike the T3, T4, T1, T2 order above.
    m_BlockPath.Initialize({&T1, &T2, &T3, &T4}, GeneratedNetwork::NaNFlushLength({&T1, &T2, &T3, &T4}), false);
    return bAll;
}

// One sample. Behind each fork the branches fire in reverse declaration order; every branch
// fires, and the selectors keep one. TryRunBlock runs this schedule over a whole call.
bool Ondrava::Run()
{
    Subnetwork_Subnetwork1& S = Subnetwork1;
    bool bAll = true;
    Input.Copy(0, &NetworkInput, 0, 1);                                                   //  1
    Fork1.Run();                                                                          //  2
    // Each connection holds one item, so a writer must fire before its reader. With the two calls
    // swapped, Gain2 would scale the previous sample's result.
    Collect(bAll, T2.Run());  Gain2.Run();                                                //  3
    Collect(bAll, T1.Run());  Gain1.Run();                                                //  4
    Collect(bAll, T4.Run());  Gain4.Run();                                                //  5
    Collect(bAll, T3.Run());  Gain3.Run();                                                //  6
    Const1.Run();  Round1.Run();                                                          //  7
    // The index is read only after Round1 has written it in step 7.
    Mux1.ControlValue = ControlInput[0];  Collect(bAll, Mux1.Run());                      //  8
    S.Fork1.Run();                                                                        //  9
    // The block fires as an argument of Collect, so an earlier failure skips nothing and the
    // sample still reaches the output.
    Collect(bAll, S.Subnetwork2.Limit1.Run());  Collect(bAll, S.Subnetwork1.Limit1.Run());  // 10
    S.Subnetwork4.Gain1.Run();  Collect(bAll, S.Subnetwork4.Tanh1.Run());  S.Subnetwork4.Gain2.Run();  // 11
    S.Subnetwork3.Gain1.Run();  Collect(bAll, S.Subnetwork3.Tanh1.Run());  S.Subnetwork3.Gain2.Run();  // 12
    S.Const1.Run();  S.Round1.Run();                                                      // 13
    S.Mux1.ControlValue = S.ControlInput[0];  Collect(bAll, S.Mux1.Run());                // 14
    NetworkOutput.Copy(0, &Output, 0, 1);                                                 // 15
    return bAll;
}

// The blocks are finalized while their connections still exist, and the storage goes last. Run
// must not be called again until Initialize has rebuilt the wiring.
bool Ondrava::Finalize()
{
    Subnetwork_Subnetwork1& S = Subnetwork1;
    T3.Finalize();
    T4.Finalize();
    T1.Finalize();
    T2.Finalize();
    bool bAll = true;
    Collect(bAll, S.Subnetwork3.Tanh1.Finalize());
    Collect(bAll, S.Subnetwork4.Tanh1.Finalize());
    Collect(bAll, S.Subnetwork1.Limit1.Finalize());
    Collect(bAll, S.Subnetwork2.Limit1.Finalize());
    DeleteBuffers();
    DeleteArrayParameters();
    return bAll;
}

// Frees the connections but leaves the circular buffers bound to the old addresses, so nothing may
// fire until Connect binds them anew. Release nulls each pointer, which lets Initialize, Finalize
// and the destructor all call this in any sequence. A connection added to Initialize needs its
// line here too.
void Ondrava::DeleteBuffers()
{
    Release(m_pdConnection01);
    Release(m_pdConnection02);
    Release(m_pdConnection03);
    Release(m_pdConnection04);
    Release(m_pdConnection05);
    Release(m_pdConnection06);
    Release(m_pdConnection07);
    Release(m_pdConnection08);
    Release(m_pdConnection09);
    Release(m_pdConnection10);
    Release(m_pdConnection11);
    Release(m_pdConnection12);
    Release(m_pdConnection13);
    Release(m_pdConnection14);
    Release(m_piConnection15);
    Release(m_pdConnection16);
    Release(m_pdConnection17);
    Release(m_pdConnection18);
    Release(m_pdConnection19);
    Release(m_pdConnection20);
    Release(m_piConnection21);
    Release(m_pdConnection22);
    Release(m_pdConnection23);
    Release(m_pdConnection24);
    Release(m_pdConnection25);
    Release(m_pdConnection26);
    Release(m_pdConnection27);
    Release(m_pdConnection28);
    Release(m_pdConnection29);
    Release(m_pdConnection30);
    Release(m_pdConnection31);
    m_BlockPath.Release();
}
