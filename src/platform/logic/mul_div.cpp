/*
 * Computes a * b / c in 64-bit arithmetic, rounds the magnitude half up and then restores the
 * sign, so halves round away from zero.
 */
#include "mul_div.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace zor::logic {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // The result is negative when exactly one of the product and the divisor is negative.
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = std::llabs(product);
    const std::int64_t divisor = std::llabs(static_cast<std::int64_t>(c));
    // Neither doubling overflows: the magnitude is below 2^62, the divisor at
    // most 2^31.
    const std::int64_t rounded = (magnitude * 2 + divisor) / (divisor * 2);
    // Example: MulDiv(-5, 1, 2) has magnitude 5 and divisor 2, so (10 + 2) / 4 = 3 and the result
    // is -3.
    const std::int64_t result = negative ? -rounded : rounded;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

} // namespace zor::logic
