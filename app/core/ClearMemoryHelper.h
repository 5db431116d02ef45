#pragma once

namespace Stage {

// Gives unused heap memory back to the operating system. It handles no
// window messages: it may run inside a long action that keeps input out.
void ClearMemory();

// Every thread allocates from one heap, so that what the draw's worker lets
// go (the lists of a million names it makes) serves the windows afterwards
// and goes back to the system at the next ClearMemory. With a heap of its
// own per thread, the worker's freed memory stayed with the worker: the
// trims cannot give back the end of such a heap. Called first in main(),
// before any thread starts.
void UseOneHeap();

} // namespace Stage
