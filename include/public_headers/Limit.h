// Gain followed by a bound to [Bottom, Top]: hard clipping or an arctangent characteristic.
#ifndef KOLVANE_LIMIT_H
#define KOLVANE_LIMIT_H

#include <cstddef>

#include "CircularBuffer.h"
#include "DFModel.h"
#include "MathConstants.h"

namespace Kolvane {

// One item in, one item out per firing. Set the parameters, bind both ports, then Initialize.
// The first Initialize rejects a zero gain or an empty band with an error; every later
// check (another Initialize or UpdateDynamicParameters) corrects them with a warning.
class Limit : public DFModel {
public:
    CircularBuffer<double> Input;
    CircularBuffer<double> Output;

    double K = 1.0;       // gain applied to the input; |K| must be at least DBL_MIN
    double Bottom = 0.0;  // lower bound of the band
    double Top = 1.0;     // upper bound; must lie above Bottom
    int LimitType = 0;    // 0 hard clipping; any other value the arctangent characteristic

    // Offsets from the band's middle beyond this many scale units saturate to +-HalfPI
    // instead of calling atan.
    static constexpr double maxAbsAtanArg = 1978937966095219.0;

    Limit() = default;
    ~Limit() override {}

    // Checks the gain and band; from then on the block only corrects them.
    bool Initialize() override;
    // One firing; never fails.
    bool Run() override;
    // Array form of iCount firings; pdOutput may be pdInput.
    void RunBlock(const double* pdInput, double* pdOutput, size_t iCount) const;
    bool Finalize() override;
    // Brings LimitType back into 0..1 with a warning, then checks the gain and band again.
    bool UpdateDynamicParameters() override;

protected:
    bool initStar();

private:
    // The bound applied to the gained item, shared by both forms; defined, and used, in
    // Limit.cpp only.
    inline double Bound(double a) const;

    // Derived from Top and Bottom by each successful initStar; these start from the default band.
    double m_dScale = 1.0 / MathConstants::PI;
    double m_dMid = 0.5;
    bool m_bInitialized = false;
};

}  // namespace Kolvane

#endif
