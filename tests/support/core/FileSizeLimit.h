#pragma once
// Lowers the largest file size this process may write (RLIMIT_FSIZE) while
// it lives: a write beyond it fails with EFBIG, for root as well, so a test
// can make writing fail where a full disk cannot be arranged. SIGXFSZ is
// ignored meanwhile (it would end the process). Both come back afterwards.
#include <sys/resource.h>

#include <csignal>

class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

  bool Active() const { return FActive; }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = SIG_DFL;
  bool FActive = false;
};
