// Port buffers and the bus: the logical-to-physical mapping, binding, copies and assertions.
#include <gtest/gtest.h>

#include "CircularBuffer.h"

using Kolvane::CircularBuffer;
using Kolvane::CircularBufferBusT;

namespace {

// Pins the ring arithmetic behind the ports: a logical index counts from the current start and
// wraps at the size, Advance moves the start by the rate, and ring copies and clears take logical
// positions. Buffers are bound with SetBuffer to the tests' own arrays, so mappings can be checked
// by comparing addresses. The death tests match the text of the asserted expressions, so they need
// assertions compiled in, and rewording a condition in CircularBuffer.h means changing its pattern
// here. The bus tests check when a group of buffers survives a new Initialize.
TEST(CircularBufferDeathTest, BrokenPreconditionsAssertWithTheExpression)
{
    CircularBuffer<double> unbound;
    EXPECT_DEATH(unbound[0], "CircularBuffer.h.*m_pBuffer");

    double adMemory[4] = {};
    CircularBuffer<double> ring;
    ring.SetBuffer(adMemory, 4, 1, 3);
    // With start 3 and size 4, index 4 still maps to 3 + 4 - 4 = 3, but index 5 gives 4, one past
    // the end. Index 8 is already twice the size and fails the other check.
    EXPECT_DEATH(ring[5], "CircularBuffer.h.*iIndex < m_iSize");
    EXPECT_DEATH(ring[8], "CircularBuffer.h.*iIndex < 2\\*m_iSize");
    // Four items cannot be advanced by 5. The first alternative in the pattern is the unbinding
    // call: no items, start 0 and a null pointer.
    EXPECT_DEATH(ring.SetBuffer(adMemory, 4, 5, 0),
                 "\\(iStartLocation == 0 && iNumberItems ==0 && pBuffer == 0\\) \\|\\| "
                 "\\( iStartLocation < iNumberItems && iAdvanceRate <= iNumberItems\\)");
    EXPECT_DEATH(ring.Zero(4, 1, nullptr), "iStart < m_iSize && iNumberItems <= m_iSize");
    EXPECT_DEATH(ring.AllocateMemory(0), "iNumberItems > 0");
    CircularBuffer<double> owner;
    double* pdOwned = new double[2];
    owner.SetBuffer(pdOwned, 2, 1, 0);
    // Bound memory is released by passing null, not its own address. The death statement runs in a
    // child process, so the array is still there for the next line to free.
    EXPECT_DEATH(owner.DeallocateMemory(pdOwned), "pBuffer != m_pBuffer");
    owner.DeallocateMemory(nullptr);
    EXPECT_DEATH(ring.Copy(nullptr, adMemory, 1), "pSource && pDestination && iNumberItems > 0");

    CircularBuffer<int> ints;
    int aiMemory[4] = {};
    ints.SetBuffer(aiMemory, 4, 1, 0);
    // The destination arrives as a base pointer, so a wrong item type shows only at run time, as a
    // null dynamic_cast.
    EXPECT_DEATH(ring.Copy(0, &ints, 0, 1), "dynamic_cast<CircularBuffer<T>\\*>\\(pDestination\\)");
    double adSmall[2] = {};
    CircularBuffer<double> small;
    small.SetBuffer(adSmall, 2, 1, 0);
    // Three items fit the source's four but not the destination's two; both sizes bound the count.
    EXPECT_DEATH(ring.Copy(0, &small, 0, 3), "iNumberItems <= m_iSize && iNumberItems <= pDestination->GetSize\\(\\)");

    CircularBuffer<double> rated;
    rated.SetRate(3);
    EXPECT_DEATH(rated.SetHistoryDepth(2), "iHistoryDepth >= m_iRate");
    EXPECT_DEATH(unbound.Advance(), "m_pBuffer");

    CircularBufferBusT<CircularBuffer<double> > bus;
    EXPECT_DEATH(bus[0], "CircularBuffer.h.*iIndex < m_iSize");
    EXPECT_DEATH(bus.Get(0), "CircularBuffer.h.*iIndex < m_iSize");
}

TEST(CircularBuffer, DefaultsAndItemSizes)
{
    CircularBuffer<double> d;
    EXPECT_EQ(d.GetRate(), 1u);
    EXPECT_EQ(d.GetHistoryDepth(), 1u);
    EXPECT_EQ(d.GetSize(), 0u);
    EXPECT_EQ(d.GetBufferMemory(), nullptr);
    // Item sizes show in the plain copy, which moves whole items of T.
    double adFrom[2] = {1.5, 2.5}, adTo[2] = {};
    d.Copy(adFrom, adTo, 2);
    EXPECT_EQ(adTo[1], 2.5);
    CircularBuffer<int> i;
    int aiFrom[3] = {1, 2, 3}, aiTo[3] = {};
    i.Copy(aiFrom, aiTo, 3);
    EXPECT_EQ(aiTo[2], 3);
}

TEST(CircularBuffer, LogicalIndexWrapsFromTheCurrentLocation)
{
    double adMemory[4] = {10, 11, 12, 13};
    CircularBuffer<double> ring;
    ring.SetBuffer(adMemory, 4, 1, 3);
    // Pairs of logical and physical index, from start 3 in a ring of 4: logical 1 is (3 + 1) mod 4
    // = 0, and logical 4 is a full turn, back at 3.
    const size_t kExpected[][2] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (const auto& c : kExpected) {
        EXPECT_EQ(ring.IndexAt(c[0]), c[1]) << c[0];
        EXPECT_EQ(&ring[c[0]], &adMemory[c[1]]);
    }
}

TEST(CircularBuffer, AdvanceStepsByTheRate)
{
    double adMemory[4] = {};
    CircularBuffer<double> ring;
    ring.SetBuffer(adMemory, 4, 2, 0);
    ring.Advance();
    EXPECT_EQ(&ring[0], &adMemory[2]);
    ring.Advance();
    EXPECT_EQ(&ring[0], &adMemory[0]);
}

TEST(CircularBuffer, RateRaisesHistoryDepthAndBindingKeepsIt)
{
    double adMemory[2] = {};
    CircularBuffer<double> ring;
    ring.SetRate(3);
    EXPECT_EQ(ring.GetHistoryDepth(), 3u);
    // Binding with an advance rate of 2 replaces the rate of 3 but does not lower the depth that
    // the earlier rate had raised.
    ring.SetBuffer(adMemory, 2, 2, 0);
    EXPECT_EQ(ring.GetRate(), 2u);
    EXPECT_EQ(ring.GetHistoryDepth(), 3u);
    ring.SetHistoryDepth(5);
    EXPECT_EQ(ring.GetHistoryDepth(), 5u);
    ring.SetBuffer(nullptr, 0, 1, 0);
    EXPECT_EQ(ring.GetBufferMemory(), nullptr);
    EXPECT_EQ(ring.GetSize(), 0u);
}

TEST(CircularBuffer, RingCopyGoesInChunksAcrossBothEnds)
{
    double adSource[4] = {0, 1, 2, 3}, adDestination[4] = {-1, -1, -1, -1};
    CircularBuffer<double> source, destination;
    source.SetBuffer(adSource, 4, 1, 3);
    destination.SetBuffer(adDestination, 4, 1, 2);
    // The source wraps after one item and the destination after two, so the copy must split at
    // both places and no run is longer than one item.
    source.Copy(0, &destination, 0, 3);
    // Source logical 0..2 are physical 3, 0, 1; they land at destination physical 2, 3, 0.
    EXPECT_EQ(adDestination[2], 3.0);
    EXPECT_EQ(adDestination[3], 0.0);
    EXPECT_EQ(adDestination[0], 1.0);
    // Physical 1 is destination logical 3, just outside the three items copied.
    EXPECT_EQ(adDestination[1], -1.0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(destination[i], source[i]);

    // One item, a full ring and nothing at all.
    source.Copy(1, &destination, 3, 1);
    EXPECT_EQ(destination[3], source[1]);
    // Writing starts at destination logical 1, physical 3, and the fourth item lands at logical 4,
    // which is physical 2 again.
    source.Copy(0, &destination, 1, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(destination[1 + i], source[i]);
    const double adBefore[4] = {adDestination[0], adDestination[1], adDestination[2], adDestination[3]};
    source.Copy(0, &destination, 0, 0);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(adDestination[i], adBefore[i]);
}

TEST(CircularBuffer, ZeroClearsLogicalItemsOnly)
{
    double adMemory[4] = {1, 2, 3, 4};
    CircularBuffer<double> ring;
    ring.SetBuffer(adMemory, 4, 1, 2);
    // With the start at 2, logical 1 to 3 are physical 3, 0 and 1; logical 0, physical 2, keeps
    // its 3.
    EXPECT_TRUE(ring.Zero(1, 3, nullptr));
    EXPECT_EQ(adMemory[0], 0.0);
    EXPECT_EQ(adMemory[1], 0.0);
    EXPECT_EQ(adMemory[2], 3.0);
    EXPECT_EQ(adMemory[3], 0.0);
}

TEST(CircularBuffer, AllocateAndDeallocate)
{
    CircularBuffer<int> ring;
    void* pOwn = ring.AllocateMemory(3);
    ring.SetBuffer(pOwn, 3, 1, 1);
    void* pOther = ring.AllocateMemory(2);
    ring.DeallocateMemory(pOther);  // frees the other array, binding untouched
    EXPECT_EQ(ring.GetBufferMemory(), pOwn);
    ring.DeallocateMemory(nullptr);  // frees the bound memory and unbinds
    EXPECT_EQ(ring.GetBufferMemory(), nullptr);
    EXPECT_EQ(ring.GetSize(), 0u);
}

TEST(CircularBufferBus, SameCountKeepsBuffersAnotherReplacesThem)
{
    CircularBufferBusT<CircularBuffer<double> > bus;
    EXPECT_EQ(bus.GetSize(), 0u);
    double adMemory[2] = {};
    bus.Initialize(4);
    bus[2].SetBuffer(adMemory, 2, 1, 1);
    CircularBuffer<double>* pThird = &bus[2];
    bus.Initialize(4);
    EXPECT_EQ(&bus[2], pThird);
    EXPECT_EQ(bus[2].GetBufferMemory(), adMemory);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bus.Get(i), static_cast<Kolvane::CircularBufferBase*>(&bus[i]));
    // The bus had a buffer bound to a local array, so replacing its buffers must not free the
    // memory they point to.
    bus.Initialize(2);
    EXPECT_EQ(bus.GetSize(), 2u);
    EXPECT_EQ(bus[0].GetBufferMemory(), nullptr);
    EXPECT_EQ(bus[1].GetBufferMemory(), nullptr);
    bus.Initialize(0);
    EXPECT_EQ(bus.GetSize(), 0u);
}

}  // namespace
