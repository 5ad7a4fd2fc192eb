// Root class of every block and of both model networks.
#ifndef KOLVANE_DFMODEL_H
#define KOLVANE_DFMODEL_H

namespace Kolvane {

// Lifecycle: Setup, (owner binds ports), Initialize, Run per firing, Finalize.
// Each operation returns true on success; the defaults do nothing.
class DFModel {
public:
    DFModel() {}
    virtual bool Setup() { return true; }
    virtual bool Initialize() { return true; }
    virtual bool Run() { return true; }
    virtual bool Finalize() { return true; }
    virtual bool UpdateDynamicParameters() { return true; }
    virtual ~DFModel() {}
};

// Owners fire every part even after a failure and only report whether all succeeded.
// The part's operation is evaluated before this is called, so nothing is skipped.
inline void Collect(bool& bAll, bool bResult) { bAll = bAll && bResult; }

}  // namespace Kolvane

#endif
