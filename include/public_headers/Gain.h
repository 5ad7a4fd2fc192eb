// Multiplies each sample by a constant factor.
#ifndef KOLVANE_GAIN_H
#define KOLVANE_GAIN_H

#include "CircularBuffer.h"
#include "DFModel.h"

namespace Kolvane {

// One item in, one item out per firing. Write Factor and bind both ports before firing.
template <class T>
class Gain : public DFModel {
public:
    T Factor = T();  // the owner writes it before the first firing; not checked
    CircularBuffer<T> Input;
    CircularBuffer<T> Output;

    Gain() = default;
    ~Gain() override {}

    bool Run() override;
};

template <class T>
bool Gain<T>::Run()
{
    Output[0] = Factor * Input[0];
    return true;
}

}  // namespace Kolvane

#endif
