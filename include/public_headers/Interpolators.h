// Interpolating cubic spline (Forsythe, Malcolm and Moler) through a handful of points.
#ifndef KOLVANE_INTERPOLATORS_H
#define KOLVANE_INTERPOLATORS_H

#include <cassert>
#include <cstddef>

namespace Kolvane {

// Not a block: no ports, no lifecycle. The work arrays grow to the largest point count seen
// and are reused, so repeated fits of the same size allocate nothing.
template <class T>
class Interpolators {
public:
    Interpolators() = default;
    Interpolators(const Interpolators&) = delete;
    Interpolators& operator=(const Interpolators&) = delete;
    ~Interpolators()
    {
        delete[] m_pBufferB;
        delete[] m_pBufferC;
        delete[] m_pBufferD;
    }

    // Fits the spline through (pastT[i], pastV[i]), i < iBufferSize, with the default ends and
    // returns its value at u. The abscissae must be strictly ascending: anything else stops
    // the process.
    T CubicSpline(size_t iBufferSize, double u, double* pastT, T* pastV);

    // Coefficients of the spline through n points into b, c, d (n values each). end1/end2 set
    // to 1 clamp the slope at that end to slope1/slope2; other values use the third divided
    // differences of the end points. Returns 0, 1 for fewer than two points, 2 for abscissae
    // that are not strictly ascending (then b, c, d are untouched).
    static int Spline(int n, int end1, int end2, double slope1, double slope2, double* x, double* y,
                      double* b, double* c, double* d);

    // Value at u of a spline fitted by Spline. last is an interval hint the caller keeps
    // between calls; it is updated to the interval used.
    static T EvalSpline(int n, double u, double* x, double* y, double* b, double* c, double* d, int& last);

protected:
    size_t m_iBufferSize = 0;
    double* m_pBufferB = nullptr;
    double* m_pBufferC = nullptr;
    double* m_pBufferD = nullptr;
    int m_iStatus = 0;  // status of the last fit made by CubicSpline
};

template <class T>
T Interpolators<T>::CubicSpline(size_t iBufferSize, double u, double* pastT, T* pastV)
{
    assert(iBufferSize > 2);
    assert(pastT);
    assert(pastV);
    m_iStatus = 0;
    if (m_iBufferSize < iBufferSize) {
        m_iBufferSize = iBufferSize;
        delete[] m_pBufferB;
        delete[] m_pBufferC;
        delete[] m_pBufferD;
        m_pBufferB = nullptr;
        m_pBufferC = nullptr;
        m_pBufferD = nullptr;
        m_pBufferB = new double[iBufferSize];
        m_pBufferC = new double[iBufferSize];
        m_pBufferD = new double[iBufferSize];
    }
    assert(m_pBufferB != __null && m_pBufferC != __null && m_pBufferD != __null);
    const int n = static_cast<int>(iBufferSize);
    m_iStatus = Spline(n, 0, 0, 0.0, 0.0, pastT, pastV, m_pBufferB, m_pBufferC, m_pBufferD);
    if (m_iStatus != 0)
        assert(false);
    int iHint = 0;
    return EvalSpline(n, u, pastT, pastV, m_pBufferB, m_pBufferC, m_pBufferD, iHint);
}

template <class T>
int Interpolators<T>::Spline(int n, int end1, int end2, double slope1, double slope2, double* x, double* y,
                             double* b, double* c, double* d)
{
    if (n < 2)
        return 1;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] >= x[i])
            return 2;

    if (n == 2) {
        b[0] = b[1] = (y[1] - y[0]) / (x[1] - x[0]);
        c[0] = c[1] = d[0] = d[1] = 0.0;
        return 0;
    }

    // Tridiagonal system: d holds the interval widths, b the diagonal, c the right-hand side.
    const int iLast = n - 1;
    d[0] = x[1] - x[0];
    c[1] = (y[1] - y[0]) / d[0];
    for (int i = 1; i < iLast; ++i) {
        d[i] = x[i + 1] - x[i];
        b[i] = 2.0 * (d[i - 1] + d[i]);
        c[i + 1] = (y[i + 1] - y[i]) / d[i];
        c[i] = c[i + 1] - c[i];
    }

    // Ends matched to the third derivative of the cubics through the end points.
    b[0] = -d[0];
    b[iLast] = -d[n - 2];
    c[0] = 0.0;
    c[iLast] = 0.0;
    if (n > 3) {
        c[0] = c[2] / (x[3] - x[1]) - c[1] / (x[2] - x[0]);
        c[iLast] = c[n - 2] / (x[iLast] - x[n - 3]) - c[n - 3] / (x[n - 2] - x[n - 4]);
        c[0] = d[0] * c[0] * d[0] / (x[3] - x[0]);
        c[iLast] = -c[iLast] * d[n - 2] * d[n - 2] / (x[iLast] - x[n - 4]);
    }
    if (end1 == 1) {
        b[0] = 2.0 * (x[1] - x[0]);
        c[0] = (y[1] - y[0]) / (x[1] - x[0]) - slope1;
    }
    if (end2 == 1) {
        b[iLast] = 2.0 * (x[iLast] - x[n - 2]);
        c[iLast] = slope2 - (y[iLast] - y[n - 2]) / (x[iLast] - x[n - 2]);
    }

    for (int i = 1; i < n; ++i) {
        const double t = d[i - 1] / b[i - 1];
        b[i] = b[i] - t * d[i - 1];
        c[i] = c[i] - t * c[i - 1];
    }

    // c becomes sigma, a sixth of the second derivative at each point.
    c[iLast] = c[iLast] / b[iLast];
    for (int i = n - 2; i >= 0; --i)
        c[i] = (c[i] - d[i] * c[i + 1]) / b[i];

    b[iLast] = (y[iLast] - y[n - 2]) / d[n - 2] + d[n - 2] * (c[n - 2] + 2.0 * c[iLast]);
    for (int i = 0; i < iLast; ++i) {
        b[i] = (y[i + 1] - y[i]) / d[i] - d[i] * (c[i + 1] + 2.0 * c[i]);
        d[i] = (c[i + 1] - c[i]) / d[i];
        c[i] = 3.0 * c[i];
    }
    c[iLast] = 3.0 * c[iLast];
    d[iLast] = d[n - 2];
    return 0;
}

template <class T>
T Interpolators<T>::EvalSpline(int n, double u, double* x, double* y, double* b, double* c, double* d, int& last)
{
    int i = last;
    if (i >= n - 1)
        i = 0;
    if (i < 0)
        i = 0;
    if (x[i] > u || u > x[i + 1]) {
        i = 0;
        int j = n;
        while (i + 1 < j) {
            const int k = (i + j) / 2;
            if (x[k] > u)
                j = k;
            else if (u >= x[k])
                i = k;
            else
                break;  // a NaN abscissa compares neither way; stop rather than spin
        }
    }
    last = i;
    const double w = u - x[i];
    return ((d[i] * w + c[i]) * w + b[i]) * w + y[i];
}

}  // namespace Kolvane

#endif
