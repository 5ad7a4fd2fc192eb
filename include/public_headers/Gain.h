// Multiplies each sample by a constant factor.
#ifndef KOLVANE_GAIN_H
#define KOLVANE_GAIN_H

#include <cstddef>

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
    // Array form of iCount firings; pdOutput may be pdInput.
    void RunBlock(const T* pdInput, T* pdOutput, size_t iCount) const;

    // The one item's arithmetic, shared by both forms.
    static T Apply(T dFactor, T x) { return dFactor * x; }
};

template <class T>
bool Gain<T>::Run()
{
    Output[0] = Apply(Factor, Input[0]);
    return true;
}

template <class T>
void Gain<T>::RunBlock(const T* pdInput, T* pdOutput, size_t iCount) const
{
    for (size_t i = 0; i < iCount; ++i)
        pdOutput[i] = Apply(Factor, pdInput[i]);
}

}  // namespace Kolvane

#endif
