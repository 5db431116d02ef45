/*
 * When reading or lowering the limit fails, the handler is put back (if changed) and the
 * destructor restores nothing.
 */
#include "FileSizeLimit.h"

TFileSizeLimit::TFileSizeLimit(rlim_t Bytes) {
  if (getrlimit(RLIMIT_FSIZE, &FOld) != 0) return;
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit low = FOld;
  low.rlim_cur = Bytes;
  FActive = setrlimit(RLIMIT_FSIZE, &low) == 0;
  if (!FActive) std::signal(SIGXFSZ, FOldHandler);
}

TFileSizeLimit::~TFileSizeLimit() {
  if (!FActive) return;
  setrlimit(RLIMIT_FSIZE, &FOld);
  std::signal(SIGXFSZ, FOldHandler);
}
