#pragma once
// Pages of one kind follow each other in a print run, and each needs the
// same few large buffers (its bitmap, the drawing surface), about half a
// megabyte apiece for a fax page. Left to itself, glibc hands such buffers
// back to the system after every page and the next page faults them in
// again, which costs about a fifth of a page's way from file to PDF.

namespace imaging {

// Keeps buffers of up to a few megabytes in the heap and up to 8 MB of freed
// heap for the next page. Called once, at the start of a program that
// prints, before its threads start.
void KeepPageBuffersBetweenPages();

}  // namespace imaging
