// KERNEL32 on POSIX: MulDiv.

#include "../win32.h"

#include "src/platform/logic/mul_div.h"

// The arguments pass unchanged; every result, error values included, comes from
// zor::logic::MulDiv.
extern "C" int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    return zor::logic::MulDiv(nNumber, nNumerator, nDenominator);
}
