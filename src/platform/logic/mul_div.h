// Scaling by a ratio, as KERNEL32's MulDiv does it.
#pragma once

namespace zor::logic {

// a * b / c rounded to the nearest integer, halves away from zero, without
// overflow in between; -1 when c is 0 or the result does not fit an int.
int MulDiv(int a, int b, int c);

} // namespace zor::logic
