// The transmitter network: construction, set-up, wiring, firing schedule and teardown.
#include "Sabrek.h"

using GeneratedNetwork::Connect;
using GeneratedNetwork::Release;
using GeneratedNetwork::SetupImpulseResponse;
using GeneratedNetwork::SetupLimitBranch;
using Kolvane::Collect;

// Copies BranchSelect and OutputGain into the blocks, so both must hold their final values before
// the call; Sabrek::Setup assigns them just beforehand. The result reports the selector's set-up
// alone.
bool Sabrek::Subnetwork_Subnetwork6::Setup()
{
    const bool bOk = GeneratedNetwork::SetupFourWaySelector(Mux1);
    Const1.InitialDelay = 0;
    Const1.Value = BranchSelect;
    Gain1.Factor = OutputGain;
    // Gain2 to Gain5 feed Mux1.Inputs[0] to [3], so the number in the name is the input index plus
    // two. Gain1 is different: it scales whatever the selector passes.
    Gain2.Factor = 2.873563218;
    Gain3.Factor = 3.125;
    Gain4.Factor = 2.610966057;
    Gain5.Factor = 2.421307506;
    // Initialize connects Outputs[0] to Outputs[3], so the four outputs have to exist before the
    // wiring is made.
    Fork1.Outputs.Initialize(4);
    return bOk;
}

Sabrek::Sabrek() {}

// Finalize runs the same two routines, so both must stand being called twice. Repeating them here
// covers a model destroyed without Finalize.
Sabrek::~Sabrek()
{
    DeleteBuffers();
    DeleteArrayParameters();
}

// Setup calls this afresh each time, so a change to SamplesPerBit or BitTime reaches
// ModelSampleRate at the next Setup. The result is constantly true, which is why Setup does not
// collect it.
bool Sabrek::RunEquations()
{
    ModelSampleRate = GeneratedNetwork::SampleRate(SamplesPerBit, BitTime);
    return true;
}

// Called at the start of Setup, so that a repeated Setup drops the earlier copies before making
// new ones, and again from Finalize and the destructor.
void Sabrek::DeleteArrayParameters()
{
    GeneratedNetwork::ReleaseTableCopies(T2);
    GeneratedNetwork::ReleaseTableCopies(T4);
    GeneratedNetwork::ReleaseTableCopies(T3);
    GeneratedNetwork::ReleaseTableCopies(T1);
    GeneratedNetwork::ReleaseTableCopies(T5);
}

// Every step runs, whatever an earlier one returned.
bool Sabrek::Setup()
{
#include "SabrekResponseTables.inc"

    bool bAll = true;
    DeleteArrayParameters();
    // Has to precede the SetupImpulseResponse calls, which take ModelSampleRate; before the first
    // Setup that member is 0.0.
    RunEquations();
    Collect(bAll, SetupLimitBranch(Subnetwork1));
    Collect(bAll, SetupLimitBranch(Subnetwork2));
    Collect(bAll, SetupLimitBranch(Subnetwork3));
    Collect(bAll, SetupLimitBranch(Subnetwork4));
    Collect(bAll, SetupLimitBranch(Subnetwork5));
    // PE drives this selector and, through Const1 below, the outer one. Feeding both from one
    // value keeps the normalising gain matched to the branch it was meant for.
    Subnetwork6.BranchSelect = static_cast<double>(PE);
    // Overwrites whatever a caller stored in OutputGain. The level a caller can adjust is
    // gain_adjust, read further down.
    Subnetwork6.OutputGain = 0.35;
    Collect(bAll, Subnetwork6.Setup());
    Collect(bAll, SetupImpulseResponse(T2, T2_m_pdResponse, T2_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, SetupImpulseResponse(T4, T4_m_pdResponse, T4_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, SetupImpulseResponse(T3, T3_m_pdResponse, T3_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, SetupImpulseResponse(T1, T1_m_pdResponse, T1_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, SetupImpulseResponse(T5, T5_m_pdResponse, T5_m_pdTimeStamps, ModelSampleRate));
    Collect(bAll, GeneratedNetwork::SetupFourWaySelector(Mux1));
    Const1.InitialDelay = 0;
    Const1.Value = static_cast<double>(PE);
    // Read once, here: changing gain_adjust later has no effect on Gain1 until Setup runs again.
    Gain1.Factor = gain_adjust;
    // Gain2 to Gain5 follow T1 to T4, one number apart. If both selectors pass input 0 and
    // gain_adjust is 1.0, T1's output is scaled by 0.040401734 * 2.873563218 * 0.35 * 1.0, about
    // 0.0406.
    Gain2.Factor = 0.040401734;
    Gain3.Factor = 0.041913121;
    Gain4.Factor = 0.039971459;
    Gain5.Factor = 0.040550854;
    Fork1.Outputs.Initialize(4);
    // One item per firing on either side, matching the single-item copies at the start and end of
    // Run.
    Input.SetRate(1);
    Output.SetRate(1);
    return bAll;
}

// Needs a completed Setup, which creates the fork outputs wired here. Wiring comes first, then the
// blocks' own initialisation, then the block path. A failing block does not stop the later ones;
// it only makes the result false.
bool Sabrek::Initialize()
{
    // Connect fills the same pointers again, so storage left by an earlier Initialize has to go
    // first or it would be lost.
    DeleteBuffers();
    Subnetwork_Subnetwork6& S6 = Subnetwork6;
    // TryRunBlock (SabrekBlock.cpp) follows this wiring over arrays; change both together.
    //      memory            producer                        consumer
    Connect(m_pdConnection01, NetworkInput,                   T5.Input);
    Connect(m_pdConnection02, Gain1.Output,                   NetworkOutput);
    Connect(m_pdConnection03, T2.Output,                      Gain3.Input);
    Connect(m_pdConnection04, T4.Output,                      Gain5.Input);
    Connect(m_pdConnection05, T3.Output,                      Gain4.Input);
    Connect(m_pdConnection06, Subnetwork1.Limit1.Output,      T1.Input);
    Connect(m_pdConnection07, Subnetwork2.Limit1.Output,      T2.Input);
    Connect(m_pdConnection08, Subnetwork3.Limit1.Output,      T3.Input);
    Connect(m_pdConnection09, Subnetwork4.Limit1.Output,      T4.Input);
    Connect(m_pdConnection10, T1.Output,                      Gain2.Input);
    Connect(m_pdConnection11, Subnetwork5.Limit1.Output,      Fork1.Input);
    Connect(m_pdConnection12, T5.Output,                      Subnetwork5.Limit1.Input);
    // This connection and number 25 hold int, since Round1 turns the constant source's double into
    // the selector's control value.
    Connect(m_piConnection13, S6.Round1.Output,               S6.ControlInput);
    Connect(m_pdConnection14, S6.Mux1.Output,                 S6.Gain1.Input);
    Connect(m_pdConnection15, S6.Const1.Output,               S6.Round1.Input);
    Connect(m_pdConnection16, S6.Gain1.Output,                Gain1.Input);
    Connect(m_pdConnection17, S6.Gain2.Output,                S6.Mux1.Inputs[0]);
    Connect(m_pdConnection18, S6.Gain3.Output,                S6.Mux1.Inputs[1]);
    Connect(m_pdConnection19, S6.Gain4.Output,                S6.Mux1.Inputs[2]);
    Connect(m_pdConnection20, S6.Gain5.Output,                S6.Mux1.Inputs[3]);
    Connect(m_pdConnection21, S6.Fork1.Outputs[0],            S6.Gain2.Input);
    Connect(m_pdConnection22, S6.Fork1.Outputs[1],            S6.Gain3.Input);
    Connect(m_pdConnection23, S6.Fork1.Outputs[2],            S6.Gain4.Input);
    Connect(m_pdConnection24, S6.Fork1.Outputs[3],            S6.Gain5.Input);
    Connect(m_piConnection25, Round1.Output,                  ControlInput);
    // The second selector's fork receives only the branch already chosen, so S6.Gain2 to S6.Gain5
    // all scale the same signal and S6.Mux1 picks one of the products.
    Connect(m_pdConnection26, Mux1.Output,                    S6.Fork1.Input);
    Connect(m_pdConnection27, Const1.Output,                  Round1.Input);
    // Input index i stands for one whole branch. For i = 2 the path is Fork1.Outputs[2],
    // Subnetwork3.Limit1, T3, Gain4, Mux1.Inputs[2]. Swapping two of these lines alone would make
    // PE select a different branch.
    Connect(m_pdConnection28, Gain2.Output,                   Mux1.Inputs[0]);
    Connect(m_pdConnection29, Gain3.Output,                   Mux1.Inputs[1]);
    Connect(m_pdConnection30, Gain4.Output,                   Mux1.Inputs[2]);
    Connect(m_pdConnection31, Gain5.Output,                   Mux1.Inputs[3]);
    Connect(m_pdConnection32, Fork1.Outputs[0],               Subnetwork1.Limit1.Input);
    Connect(m_pdConnection33, Fork1.Outputs[1],               Subnetwork2.Limit1.Input);
    Connect(m_pdConnection34, Fork1.Outputs[2],               Subnetwork3.Limit1.Input);
    Connect(m_pdConnection35, Fork1.Outputs[3],               Subnetwork4.Limit1.Input);

    // Delay lines cannot fail; only the limiters and constant sources report.
    bool bAll = true;
    T2.Initialize();
    T4.Initialize();
    T3.Initialize();
    Collect(bAll, Subnetwork1.Limit1.Initialize());
    Collect(bAll, Subnetwork2.Limit1.Initialize());
    Collect(bAll, Subnetwork3.Limit1.Initialize());
    Collect(bAll, Subnetwork4.Limit1.Initialize());
    T1.Initialize();
    Collect(bAll, Subnetwork5.Limit1.Initialize());
    T5.Initialize();
    Collect(bAll, S6.Const1.Initialize());
    Collect(bAll, Const1.Initialize());
    // The block path's branch signal runs between a limiter and its response through Scratch. A
    // NaN passes the common response's sums before it reaches the branches' delay lines.
    const size_t iFlush = GeneratedNetwork::NaNFlushLength({&T1, &T2, &T3, &T4}, static_cast<size_t>(T5.m_iNumberTaps));
    // DeleteBuffers released the block path's state above, so it is built anew on every
    // Initialize. The list names the same five filters that TryRunBlock passes to AdmitsCall.
    m_BlockPath.Initialize({&T5, &T1, &T2, &T3, &T4}, iFlush, true);
    return bAll;
}

// One sample. Parallel branches fire in reverse member order; every branch fires, and the
// selectors keep one. TryRunBlock runs this schedule over a whole call.
bool Sabrek::Run()
{
    // The caller places a sample in Input beforehand and finds the result in Output. Each
    // connection holds one item, so a block must fire after its producer, or it would read the
    // previous sample's value.
    Subnetwork_Subnetwork6& S6 = Subnetwork6;
    bool bAll = true;
    Input.Copy(0, &NetworkInput, 0, 1);                                                    //  1
    Collect(bAll, T5.Run());                                                               //  2
    Collect(bAll, Subnetwork5.Limit1.Run());                                               //  3
    Fork1.Run();                                                                           //  4
    Collect(bAll, Subnetwork4.Limit1.Run());  Collect(bAll, Subnetwork3.Limit1.Run());     //  5
    Collect(bAll, Subnetwork2.Limit1.Run());  Collect(bAll, Subnetwork1.Limit1.Run());
    // The unselected responses run too, which keeps their delay lines in step with the input. Each
    // gain follows its own response because it reads that response's fresh output.
    Collect(bAll, T1.Run());  Gain2.Run();  Collect(bAll, T3.Run());  Gain4.Run();         //  6
    Collect(bAll, T4.Run());  Gain5.Run();  Collect(bAll, T2.Run());  Gain3.Run();
    Const1.Run();  Round1.Run();                                                           //  7
    // ControlValue is a plain member, not a connection, so the rounded value must be copied over
    // after Round1 fires and before the selector does.
    Mux1.ControlValue = ControlInput[0];  Collect(bAll, Mux1.Run());
    S6.Fork1.Run();  S6.Gain5.Run();  S6.Gain4.Run();  S6.Gain3.Run();  S6.Gain2.Run();    //  8
    S6.Const1.Run();  S6.Round1.Run();                                                     //  9
    S6.Mux1.ControlValue = S6.ControlInput[0];  Collect(bAll, S6.Mux1.Run());
    // S6.Gain1 applies OutputGain and Gain1 then applies gain_adjust to that product; Gain1 writes
    // straight into NetworkOutput.
    S6.Gain1.Run();  Gain1.Run();                                                          // 10
    NetworkOutput.Copy(0, &Output, 0, 1);                                                  // 11
    return bAll;
}

// Storage and tables are released even when a limiter reports failure; the failure shows only in
// the result. Another run needs Setup and Initialize again.
bool Sabrek::Finalize()
{
    bool bAll = true;
    T2.Finalize();
    T4.Finalize();
    T3.Finalize();
    Collect(bAll, Subnetwork1.Limit1.Finalize());
    Collect(bAll, Subnetwork2.Limit1.Finalize());
    Collect(bAll, Subnetwork3.Limit1.Finalize());
    Collect(bAll, Subnetwork4.Limit1.Finalize());
    T1.Finalize();
    Collect(bAll, Subnetwork5.Limit1.Finalize());
    T5.Finalize();
    DeleteBuffers();
    DeleteArrayParameters();
    return bAll;
}

// Mirrors the Connect list in Initialize: a connection added there needs its Release here. Run
// must not be called afterwards until Initialize has wired the network again.
void Sabrek::DeleteBuffers()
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
    Release(m_piConnection13);
    Release(m_pdConnection14);
    Release(m_pdConnection15);
    Release(m_pdConnection16);
    Release(m_pdConnection17);
    Release(m_pdConnection18);
    Release(m_pdConnection19);
    Release(m_pdConnection20);
    Release(m_pdConnection21);
    Release(m_pdConnection22);
    Release(m_pdConnection23);
    Release(m_pdConnection24);
    Release(m_piConnection25);
    Release(m_pdConnection26);
    Release(m_pdConnection27);
    Release(m_pdConnection28);
    Release(m_pdConnection29);
    Release(m_pdConnection30);
    Release(m_pdConnection31);
    Release(m_pdConnection32);
    Release(m_pdConnection33);
    Release(m_pdConnection34);
    Release(m_pdConnection35);
    m_BlockPath.Release();
}
