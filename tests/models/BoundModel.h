// A model with its two ports bound to one item each, as the entry code leaves it before Setup.
#ifndef TESTS_BOUNDMODEL_H
#define TESTS_BOUNDMODEL_H

#include <gtest/gtest.h>

template <class Model>
struct BoundModel {
    Model model;
    double dIn = 0.0, dOut = 0.0;

    BoundModel()
    {
        model.Input.SetBuffer(&dIn, 1, 1, 0);
        model.Output.SetBuffer(&dOut, 1, 1, 0);
    }

    // One sample through the network; the firing's result must be the one expected.
    double Fire(double x, bool bExpected = true)
    {
        dIn = x;
        EXPECT_EQ(model.Run(), bExpected);
        return dOut;
    }
};

#endif
