// Source without input: zeros for a number of leading firings, then a constant value.
#ifndef KOLVANE_CONSTUNTIMED_H
#define KOLVANE_CONSTUNTIMED_H

#include <cassert>
#include <cstddef>

#include "CircularBuffer.h"
#include "DFErrorHandler.h"
#include "DFModel.h"

namespace Kolvane {

// Write Value and InitialDelay, bind Output, then Initialize; each Initialize restarts the delay.
template <class T, class PortT>
class ConstUnTimedBase : public DFModel {
public:
    PortT Output;
    T Value = T();         // read at every firing, so a change takes effect at the next one
    int InitialDelay = 0;  // leading firings that emit zero; must be >= 0

    ConstUnTimedBase() = default;
    ~ConstUnTimedBase() override {}

    bool Initialize() override;
    bool Run() override;
    bool UpdateDynamicParameters() override;

    // True once the leading zeros are over: from then on every firing emits Value.
    bool PastInitialDelay() const
    {
        return m_iRunCount >= static_cast<size_t>(static_cast<long long>(InitialDelay));
    }
    // Array form for a source past its initial delay: the count of iCount firings. The output
    // item is not written; whoever takes the array form reads Value.
    void RunBlock(size_t iCount)
    {
        assert(PastInitialDelay());
        m_iRunCount += iCount;
    }

    // Writes a zero of the sample type into the current output item.
    virtual void SetOutputToZero() = 0;

protected:
    size_t m_iRunCount = 0;  // firings since the last Initialize
};

template <class T>
class ConstUnTimed : public ConstUnTimedBase<T, CircularBuffer<T> > {
public:
    ConstUnTimed() = default;
    ~ConstUnTimed() override {}

    void SetOutputToZero() override { this->Output[0] = T(); }
};

template <class T, class PortT>
bool ConstUnTimedBase<T, PortT>::Initialize()
{
    m_iRunCount = 0;
    return UpdateDynamicParameters();
}

template <class T, class PortT>
bool ConstUnTimedBase<T, PortT>::Run()
{
    // The delay is widened with its sign, so a rejected negative delay keeps the output at
    // zero for good instead of counting as no delay.
    if (m_iRunCount < static_cast<size_t>(static_cast<long long>(InitialDelay)))
        SetOutputToZero();
    else
        Output[0] = Value;
    ++m_iRunCount;
    return true;
}

template <class T, class PortT>
bool ConstUnTimedBase<T, PortT>::UpdateDynamicParameters()
{
    if (InitialDelay < 0) {
        DFErrorHandler::PostError(this, "InitialDelay must be >= 0");
        return false;
    }
    return true;
}

}  // namespace Kolvane

#endif
