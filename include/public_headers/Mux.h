// Selector: passes a block of items from the input chosen by a control value.
#ifndef KOLVANE_MUX_H
#define KOLVANE_MUX_H

#include <cstddef>
#include <sstream>

#include "CircularBuffer.h"
#include "DFErrorHandler.h"
#include "DFModel.h"

namespace Kolvane {

// Write BlockSize, size Inputs, Setup (inputs added later get no rate), bind Output and every
// input to at least BlockSize items; before each firing write ControlValue.
template <class PortT>
class Mux : public DFModel {
public:
    CircularBufferBusT<PortT> Inputs;
    PortT Output;
    int ControlValue = 0;  // 0-based input to pass at the next firing; the owner writes it
    int BlockSize = 1;     // items per firing and rate of every port; must be >= 1

    Mux() = default;
    ~Mux() override {}

    bool Setup() override;
    // Fails, leaving Output as it was, when ControlValue names no connected input.
    bool Run() override;

    // Whether a firing with this control value passes an input rather than failing.
    bool Accepts(int iControl) const { return iControl >= 0 && static_cast<size_t>(iControl) < Inputs.GetSize(); }

private:
    bool RejectControlValue(int iControl, size_t iInputs);
};

template <class PortT>
bool Mux<PortT>::Setup()
{
    if (BlockSize < 1) {
        DFErrorHandler::PostError(this, "BlockSize must be >= 1");
        return false;
    }
    const size_t iRate = static_cast<size_t>(BlockSize);
    Output.SetRate(iRate);
    for (size_t i = 0; i < Inputs.GetSize(); ++i)
        Inputs[i].SetRate(iRate);
    return true;
}

template <class PortT>
bool Mux<PortT>::Run()
{
    const int c = ControlValue;
    const size_t n = Inputs.GetSize();
    if (!Accepts(c))
        return RejectControlValue(c, n);
    Inputs[static_cast<size_t>(c)].Copy(0, &Output, 0, static_cast<size_t>(BlockSize));
    return true;
}

// Kept out of Run so that a valid firing never touches a stream.
template <class PortT>
bool Mux<PortT>::RejectControlValue(int iControl, size_t iInputs)
{
    std::stringstream ss;
    ss << "Control input signal value is equal to " << iControl << ".  There "
       << (iInputs < 2 ? "is " : "are ") << iInputs << (iInputs < 2 ? " input" : " inputs")
       << " connected.  ";
    // With no input there is no range to print: n - 1 would wrap to 2^64 - 1.
    if (iInputs == 0)
        ss << "No control input value is valid.";
    else
        ss << "The valid control input range is [0," << (iInputs - 1) << "].";
    DFErrorHandler::PostError(this, ss.str().c_str());
    return false;
}

}  // namespace Kolvane

#endif
