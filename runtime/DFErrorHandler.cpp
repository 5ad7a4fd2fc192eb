// Console error sink: one line per message on standard error.
#include "DFErrorHandler.h"

#include <iostream>

namespace {
void s_WriteLine(const char* pszText)
{
    std::cerr << pszText << '\n';
    std::cerr.flush();
}
}  // namespace

void Kolvane::DFErrorHandler::PostError(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostWarning(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostInfo(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostLog(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::PostProgress(DFModel*, const char* pszText) { s_WriteLine(pszText); }
void Kolvane::DFErrorHandler::ClearProgress(DFModel*) {}
bool Kolvane::DFErrorHandler::StopRequested() { return false; }
