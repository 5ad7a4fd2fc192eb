/* Coded message log of the parameter reader. */
#include "errlog.h"

#include <stdarg.h>

/* Turns a numeric message code into one printed line. The two raise functions collect their
   variable arguments and pass them, with a severity prefix, to a shared routine. That routine
   finds the code's row by binary search, formats the text into a stack buffer of this size and
   writes it to the shared log stream. */
enum { ERRLOG_TEXT_SIZE = 2216 };

const ERRLOG_ROW errorLogTable[] = {
    {0, "Error code doesn't exist."},
    {1906, "Memory allocation failed.  This request %u.\n"},
    {1907, "Memory reallocation failed.  This request %u.\n"},
    {1908, "Unable to Allocate Memory: %s %d"},
};

const int giErrorLogTableSize = (int)(sizeof errorLogTable / sizeof errorLogTable[0]);

FILE* gpLogFile = NULL;

int BSearchErrorLogTable(int code)
{
    int iLow = 0;
    int iHigh = giErrorLogTableSize - 1;
    /* Code 1907 probes row 1 (1906, too low), then row 2, which matches; an unknown code ends with
       the bounds crossed. */
    while (iLow <= iHigh) {
        const int iMiddle = (iLow + iHigh) / 2;
        if (errorLogTable[iMiddle].iCode == code)
            return iMiddle;
        if (errorLogTable[iMiddle].iCode < code)
            iLow = iMiddle + 1;
        else
            iHigh = iMiddle - 1;
    }
    return -1;
}

/* Both severities share this; only the prefix format differs. */
static void s_Raise(const char* sPrefixFormat, int code, va_list args)
{
    char sText[ERRLOG_TEXT_SIZE];
    const int iRow = BSearchErrorLogTable(code);
    if (iRow < 0)
        return;
    if (gpLogFile == NULL)
        gpLogFile = stdout;
    /* A longer text is cut to fit the buffer, terminator included. */
    vsnprintf(sText, sizeof sText, errorLogTable[iRow].sFormat, args);
    fprintf(gpLogFile, sPrefixFormat, sText);
}

void ERRLOG_BugNew(int code, ...)
{
    va_list args;
    va_start(args, code);
    s_Raise("PROGRAM BUG - %s\n", code, args);
    va_end(args);
}

void ERRLOG_ErrorNew(int code, ...)
{
    va_list args;
    va_start(args, code);
    s_Raise("ERROR - %s\n", code, args);
    va_end(args);
}
