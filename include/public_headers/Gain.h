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
    // Array form of iCount firings; pdOutput may be pdInput. The same product as Run's; where
    // both factors may be NaN, only Run's fixed operand order decides which payload survives.
    void RunBlock(const T* pdInput, T* pdOutput, size_t iCount) const;
};

// Written as the plain product: through a helper function, GCC loaded the item first and the
// factor's NaN payload no longer won over the item's.
template <class T>
bool Gain<T>::Run()
{
    Output[0] = Factor * Input[0];
    return true;
}

template <class T>
void Gain<T>::RunBlock(const T* pdInput, T* pdOutput, size_t iCount) const
{
    for (size_t i = 0; i < iCount; ++i)
        pdOutput[i] = Factor * pdInput[i];
}

}  // namespace Kolvane

#endif
