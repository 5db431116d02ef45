/*
 * Trims glibc's free heap, then runs the pending Qt events.
 */
#include "ClearMemoryHelper.h"

#include <QCoreApplication>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ClearMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  QCoreApplication::processEvents();
}
