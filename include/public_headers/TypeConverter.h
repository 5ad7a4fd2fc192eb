// Sample type converters; the one in use rounds doubles half away from zero into ints.
#ifndef KOLVANE_TYPECONVERTER_H
#define KOLVANE_TYPECONVERTER_H

#include <climits>
#include <cmath>

#include "CircularBuffer.h"
#include "DFModel.h"

namespace Kolvane {

// Root of the type converters.
class TypeConverterBase : public DFModel {
public:
    TypeConverterBase() = default;
    ~TypeConverterBase() override {}
};

// Policy tag: round half away from zero.
struct TypeConverterRound {};

// Halves go away from zero. NaN and values outside the int range give INT_MIN through an
// explicit range check, because converting them with a cast is undefined.
inline int ConvertSample(double x, TypeConverterRound)
{
    const double r = (x >= 0.0 || std::isnan(x)) ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX)))
        return INT_MIN;
    return static_cast<int>(r);
}

// Ports of a converter; converts nothing itself.
template <class InputT, class OutputT, class Policy>
class TypeConverter : public TypeConverterBase {
public:
    InputT Input;
    OutputT Output;

    TypeConverter() = default;
    ~TypeConverter() override {}
};

// One sample per firing. Bind both ports before firing.
template <class InputT, class OutputT, class Policy>
class ScalarToScalar : public TypeConverter<InputT, OutputT, Policy> {
public:
    ScalarToScalar() = default;
    ~ScalarToScalar() override {}

    bool Run() override;
};

template <class InputT, class OutputT, class Policy>
bool ScalarToScalar<InputT, OutputT, Policy>::Run()
{
    this->Output[0] = ConvertSample(this->Input[0], Policy());
    return true;
}

}  // namespace Kolvane

#endif
