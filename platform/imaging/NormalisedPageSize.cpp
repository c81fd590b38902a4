/*
 * Computes a page's square-pixelled height and whether it is landscape.
 */
#include "NormalisedPageSize.h"

#include <cmath>
#include <limits>

NormalisedPage NormalisedPageSize(int width, int height, int dpiX, int dpiY) {
    NormalisedPage result;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float dx = static_cast<float>(dpiX);
    const float dy = static_cast<float>(dpiY);
    if (dpiY <= 0 || dpiX <= 0) {
        result.scaledHeight = h;
    } else {
        // For example, H 1100, dpiY 98 and dpiX 204 give 1100/98*204 ≈ 2289.8, so newHeight is
        // 2289.
        const long double product =
            static_cast<long double>(h) / static_cast<long double>(dy) * static_cast<long double>(dx);
        result.scaledHeight = static_cast<float>(product);
    }
    const float truncated = std::trunc(result.scaledHeight);
    // Clamped, since converting a float at or above INT_MAX to int is undefined.
    result.newHeight = truncated >= static_cast<float>(std::numeric_limits<int>::max())
                           ? std::numeric_limits<int>::max()
                           : static_cast<int>(truncated);
    // Uses the untruncated h', so width 2289 against 2289.8 does not turn.
    result.rotate = w > result.scaledHeight;
    return result;
}
