// Static sink through which blocks report rejected parameters and firing faults.
#ifndef KOLVANE_DFERRORHANDLER_H
#define KOLVANE_DFERRORHANDLER_H

#include <sstream>

namespace Kolvane {

class DFModel;

// Each Post* writes exactly the text and one newline to standard error, in one write so that
// concurrent lines stay whole.
// The block argument names the reporter and is not printed.
class DFErrorHandler {
public:
    DFErrorHandler() = delete;
    static void PostError(DFModel* pBlock, const char* pszText);
    static void PostWarning(DFModel* pBlock, const char* pszText);
    static void PostInfo(DFModel* pBlock, const char* pszText);
    static void PostLog(DFModel* pBlock, const char* pszText);
    static void PostProgress(DFModel* pBlock, const char* pszText);
    static void ClearProgress(DFModel* pBlock);
    static bool StopRequested();
};

// Posts the pieces as one error line, numbers in a stream's default format (six significant
// digits), as in "bit_time = -1e-10. The bit time must not be negative.". Only a check that
// fails composes text, so the normal path stays free of streams.
template <class... Pieces>
void PostErrorLine(DFModel* pBlock, const Pieces&... pieces)
{
    std::ostringstream line;
    (line << ... << pieces);
    DFErrorHandler::PostError(pBlock, line.str().c_str());
}

}  // namespace Kolvane

#endif
