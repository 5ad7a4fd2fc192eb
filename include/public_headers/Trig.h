// Sixteen guarded blocks that apply one circular or hyperbolic function to every sample.
#ifndef KOLVANE_TRIG_H
#define KOLVANE_TRIG_H

#include <cstddef>

#include "CircularBuffer.h"
#include "DFModel.h"

namespace Kolvane {

// Common shape: one item in, one item out per firing, no parameters and no state.
// A Run whose argument falls outside its function's domain writes a fixed fallback,
// posts one error line naming the argument and returns false; the next firing starts afresh.
class CTrig : public DFModel {
public:
    CircularBuffer<double> Input;
    CircularBuffer<double> Output;

    CTrig() = default;
    ~CTrig() override {}
    bool Setup() override { return true; }
    bool Finalize() override { return true; }
};

class TrigSin : public CTrig {
public:
    ~TrigSin() override {}
    bool Run() override;
};

class TrigCos : public CTrig {
public:
    ~TrigCos() override {}
    bool Run() override;
};

class TrigTan : public CTrig {
public:
    ~TrigTan() override {}
    bool Run() override;
};

class TrigCot : public CTrig {
public:
    ~TrigCot() override {}
    bool Run() override;
};

class TrigAsin : public CTrig {
public:
    ~TrigAsin() override {}
    bool Run() override;
};

class TrigAcos : public CTrig {
public:
    ~TrigAcos() override {}
    bool Run() override;
};

class TrigAtan : public CTrig {
public:
    ~TrigAtan() override {}
    bool Run() override;
};

class TrigAcot : public CTrig {
public:
    ~TrigAcot() override {}
    bool Run() override;
};

class TrigSinh : public CTrig {
public:
    ~TrigSinh() override {}
    bool Run() override;
};

class TrigCosh : public CTrig {
public:
    ~TrigCosh() override {}
    bool Run() override;
};

class TrigTanh : public CTrig {
public:
    ~TrigTanh() override {}
    bool Run() override;
    // Array form of iCount firings, which never fail either; pdOutput may be pdInput.
    void RunBlock(const double* pdInput, double* pdOutput, size_t iCount) const;
};

class TrigCoth : public CTrig {
public:
    ~TrigCoth() override {}
    bool Run() override;
};

class TrigAsinh : public CTrig {
public:
    ~TrigAsinh() override {}
    bool Run() override;
};

class TrigAcosh : public CTrig {
public:
    ~TrigAcosh() override {}
    bool Run() override;
};

class TrigAtanh : public CTrig {
public:
    ~TrigAtanh() override {}
    bool Run() override;
};

class TrigAcoth : public CTrig {
public:
    ~TrigAcoth() override {}
    bool Run() override;
};

}  // namespace Kolvane

#endif
