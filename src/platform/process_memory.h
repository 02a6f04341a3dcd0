// How the process asks the C library to keep its memory.
#pragma once

namespace labdesk {

// Every buffer of a quarter megabyte or more gets memory of its own, given back when it is freed.
// Otherwise the C library raises that bound to the largest buffer freed so far, and the buffers
// of each report a student pastes (a copy or two of a few hundred thousand characters) are made
// in the heap, where freed they stay as holes the process keeps: with a history of 50 million
// characters pasted an answer at a time, a tenth of the peak. Call it first thing in `main`.
void giveLargeBuffersBackWhenFreed();

}  // namespace labdesk
