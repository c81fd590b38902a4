#pragma once
// The arithmetic that makes a page square-pixelled and portrait: the new
// height after resampling to dpiX x dpiX, and whether a quarter turn is
// needed. Kept apart from the image objects so the worker and the tests
// share one exact rule.

struct NormalisedPage {
    float scaledHeight = 0;  // h', before truncation
    int newHeight = 0;       // h' truncated toward zero
    bool rotate = false;     // float(W) > h': landscape, turn it
};

// h' = single(float(H) / float(dpiY) * float(dpiX)), the quotient and
// product formed in extended precision and rounded once to single
// precision. A non-positive dpiY (a resolution nobody reported) keeps the
// height as it is.
NormalisedPage NormalisedPageSize(int width, int height, int dpiX, int dpiY);
