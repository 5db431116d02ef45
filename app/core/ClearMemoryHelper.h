#pragma once

namespace Stage {

// Gives unused heap memory back to the operating system. It handles no
// window messages: it may run inside a long action that keeps input out.
void ClearMemory();

} // namespace Stage
