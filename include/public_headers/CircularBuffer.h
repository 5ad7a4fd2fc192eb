// Port buffers: typed ring windows onto item memory owned elsewhere, and the bus of them.
#ifndef KOLVANE_CIRCULARBUFFER_H
#define KOLVANE_CIRCULARBUFFER_H

#include <cassert>
#include <cstddef>
#include <cstring>

namespace Kolvane {

// Lays a ring over item memory, so that items are addressed relative to a moving location instead
// of by physical slot. The untyped base keeps the binding and does the index arithmetic; the
// template adds item access, copying, clearing and allocation for one item type, and the bus holds
// a run-time number of such buffers. SetBuffer must bind memory before items are reached, and
// Advance then moves the location by the rate. Location and rate belong to the buffer object, so
// several buffers can share one block of memory at different positions.
class CircularBufferBase {
public:
    CircularBufferBase() = default;
    virtual ~CircularBufferBase() {}

    // Plain array copy of items; no ring and no binding involved.
    virtual void Copy(void* pSource, void* pDestination, size_t iNumberItems) const = 0;
    // Ring-to-ring copy from this buffer's logical index into the destination's logical index.
    virtual void Copy(size_t iSourceIndex, CircularBufferBase* pDestination, size_t iDestinationIndex,
                      size_t iNumberItems) const = 0;
    virtual bool Zero(size_t iStart, size_t iNumberItems, void* pUnused) = 0;
    virtual void* AllocateMemory(size_t iNumberItems) = 0;
    virtual void DeallocateMemory(void* pBuffer) = 0;

    // Binds memory the caller keeps owning; a null buffer of size 0 at location 0 unbinds.
    void SetBuffer(void* pBuffer, size_t iNumberItems, size_t iAdvanceRate, size_t iStartLocation)
    {
        assert((iStartLocation == 0 && iNumberItems ==0 && pBuffer == 0) || ( iStartLocation < iNumberItems && iAdvanceRate <= iNumberItems));
        m_pBuffer = pBuffer;
        m_iSize = iNumberItems;
        // Overwrites the rate directly; unlike SetRate, this leaves the history depth as it was.
        m_iRate = iAdvanceRate;
        m_iCurrentLocation = iStartLocation;
    }

    // Logical indices below the size are valid wherever the current location stands.
    size_t IndexAt(size_t iIndex) const
    {
        // One subtraction is enough to wrap because the location stays below the size: with size 8
        // and location 6, index 5 gives 11 and wraps to slot 3. The bounds are checked by
        // assertions alone, so a build with NDEBUG does not check them.
        assert(iIndex < 2*m_iSize);
        iIndex += m_iCurrentLocation;
        if (iIndex >= m_iSize)
            iIndex -= m_iSize;
        assert(iIndex < m_iSize);
        return iIndex;
    }

    void Advance()
    {
        assert(m_pBuffer);
        // A rate equal to the size is valid and brings the location back to the same slot.
        m_iCurrentLocation = IndexAt(m_iRate);
    }

    void SetRate(size_t iRate)
    {
        m_iRate = iRate;
        // The depth is raised to the rate but never lowered here: from depth 1, rate 4 makes it 4,
        // and a later rate of 2 leaves it at 4.
        if (m_iHistoryDepth < iRate)
            m_iHistoryDepth = iRate;
    }
    size_t GetRate() const { return m_iRate; }

    void SetHistoryDepth(size_t iHistoryDepth)
    {
        assert(iHistoryDepth >= m_iRate);
        m_iHistoryDepth = iHistoryDepth;
    }
    size_t GetHistoryDepth() { return m_iHistoryDepth; }
    void* GetBufferMemory() { return m_pBuffer; }
    size_t GetSize() const { return m_iSize; }

protected:
    size_t m_iRate = 1;
    size_t m_iHistoryDepth = 1;
    size_t m_iItemSize = 0;
    // Physical slot of logical index 0.
    size_t m_iCurrentLocation = 0;
    void* m_pBuffer = nullptr;
    size_t m_iSize = 0;
};

template <class T>
class CircularBuffer : public CircularBufferBase {
public:
    CircularBuffer() { m_iItemSize = sizeof(T); }
    ~CircularBuffer() override {}

    T& operator[](size_t iIndex)
    {
        assert(m_pBuffer);
        return static_cast<T*>(m_pBuffer)[IndexAt(iIndex)];
    }

    void Copy(void* pSource, void* pDestination, size_t iNumberItems) const override
    {
        assert(pSource && pDestination && iNumberItems > 0);
        // A bytewise copy, so T must be trivially copyable and the two arrays must not overlap.
        std::memcpy(pDestination, pSource, iNumberItems * sizeof(T));
    }

    void Copy(size_t iSourceIndex, CircularBufferBase* pDestination, size_t iDestinationIndex,
              size_t iNumberItems) const override;

    bool Zero(size_t iStart, size_t iNumberItems, void*) override
    {
        assert(iStart < m_iSize && iNumberItems <= m_iSize);
        // The start is a logical index, so the cleared run wraps with the ring: size 8, location
        // 6, start 0 and three items clear slots 6, 7 and 0.
        for (size_t i = 0; i < iNumberItems; ++i)
            (*this)[iStart + i] = T();
        return true;
    }

    void* AllocateMemory(size_t iNumberItems) override
    {
        assert(iNumberItems > 0);
        // Items of a built-in type such as double come back uninitialised. The block is not bound
        // here; the caller holds it until it is bound or given to DeallocateMemory, whose delete[]
        // matches this new[].
        return new T[iNumberItems];
    }

    // A null argument frees the bound memory and unbinds; any other pointer is freed as is.
    void DeallocateMemory(void* pBuffer) override
    {
        // The bound block may not be passed by its own pointer; it goes through the null argument,
        // which also clears the binding.
        assert(pBuffer != m_pBuffer);
        if (pBuffer) {
            delete[] static_cast<T*>(pBuffer);
            return;
        }
        delete[] static_cast<T*>(m_pBuffer);
        m_pBuffer = nullptr;
        m_iCurrentLocation = 0;
        m_iSize = 0;
    }
};

template <class T>
void CircularBuffer<T>::Copy(size_t iSourceIndex, CircularBufferBase* pDestination, size_t iDestinationIndex,
                             size_t iNumberItems) const
{
    // The static casts and memcpy below rely on both rings holding the same item type.
    assert(dynamic_cast<CircularBuffer<T>*>(pDestination));
    assert(iNumberItems <= m_iSize && iNumberItems <= pDestination->GetSize());
    size_t iSource = IndexAt(iSourceIndex);
    size_t iDestination = pDestination->IndexAt(iDestinationIndex);
    const T* pSourceItems = static_cast<const T*>(m_pBuffer);
    T* pDestinationItems = static_cast<T*>(pDestination->GetBufferMemory());
    const size_t iDestinationSize = pDestination->GetSize();
    if (iNumberItems == 1) {
        pDestinationItems[iDestination] = pSourceItems[iSource];
        return;
    }
    // Chunks end wherever either ring reaches its physical end.
    while (iNumberItems > 0) {
        // Example: five items from slot 6 of a ring of 8 to slot 4 of a ring of 5 go in chunks of
        // 1, 1 and 3, the first ending at the destination's end and the second at the source's.
        size_t iChunk = iNumberItems;
        if (m_iSize - iSource < iChunk)
            iChunk = m_iSize - iSource;
        if (iDestinationSize - iDestination < iChunk)
            iChunk = iDestinationSize - iDestination;
        std::memcpy(pDestinationItems + iDestination, pSourceItems + iSource, iChunk * sizeof(T));
        iNumberItems -= iChunk;
        iSource += iChunk;
        // Testing for equality suffices, since a chunk never runs past the end of either ring.
        if (iSource == m_iSize)
            iSource = 0;
        iDestination += iChunk;
        if (iDestination == iDestinationSize)
            iDestination = 0;
    }
}

// Lets code that does not know the item type size a bus and reach its buffers through the base
// class.
class CircularBufferBus {
public:
    virtual void Initialize(size_t iNumberBuffers) = 0;
    virtual ~CircularBufferBus() {}
    virtual CircularBufferBase* Get(size_t iIndex) = 0;
};

// Owns its buffers, never the item memory they are bound to.
template <class T>
class CircularBufferBusT : public CircularBufferBus {
public:
    CircularBufferBusT() = default;
    // A copy would share the array, and both destructors would then delete it.
    CircularBufferBusT(const CircularBufferBusT&) = delete;
    CircularBufferBusT& operator=(const CircularBufferBusT&) = delete;
    ~CircularBufferBusT() override { delete[] m_pBufferArray; }

    // The same count keeps the buffers and their bindings; another count replaces them all.
    void Initialize(size_t iNumberBuffers) override
    {
        if (iNumberBuffers == m_iSize)
            return;
        delete[] m_pBufferArray;
        // Pointer and count are cleared before the allocation, so that if new throws, the bus is
        // left empty and its destructor does not delete the old array again.
        m_pBufferArray = nullptr;
        m_iSize = 0;
        if (iNumberBuffers > 0)
            m_pBufferArray = new T[iNumberBuffers];
        m_iSize = iNumberBuffers;
    }

    T& operator[](size_t iIndex)
    {
        assert(iIndex < m_iSize);
        return m_pBufferArray[iIndex];
    }

    CircularBufferBase* Get(size_t iIndex) override
    {
        assert(iIndex < m_iSize);
        // The pointer stays valid until Initialize is called with another count or the bus is
        // destroyed.
        return &m_pBufferArray[iIndex];
    }

    size_t GetSize() const { return m_iSize; }

private:
    size_t m_iSize = 0;
    T* m_pBufferArray = nullptr;
};

}  // namespace Kolvane

#endif
