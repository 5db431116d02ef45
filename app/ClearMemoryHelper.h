#pragma once
// Gives unused heap memory back to the operating system, then lets the
// application handle the window messages that are waiting.
void ClearMemory();
