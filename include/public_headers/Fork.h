// Copies each input sample to every output of a bus.
#ifndef KOLVANE_FORK_H
#define KOLVANE_FORK_H

#include <cstddef>

#include "CircularBuffer.h"
#include "DFModel.h"

namespace Kolvane {

// Size Outputs with its Initialize, bind Input and every output, then fire.
template <class PortT>
class Fork : public DFModel {
public:
    PortT Input;
    CircularBufferBusT<PortT> Outputs;

    Fork() = default;
    ~Fork() override {}

    bool Run() override;
};

template <class PortT>
bool Fork<PortT>::Run()
{
    const size_t n = Outputs.GetSize();
    for (size_t i = 0; i < n; ++i)
        Outputs[i][0] = Input[0];
    return true;
}

}  // namespace Kolvane

#endif
