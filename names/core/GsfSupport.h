#pragma once
// Small pieces shared by the readers and writers built on libgsf.
#include <gsf/gsf-utils.h>

#include <mutex>
#include <string>

namespace Names {

// Initializes libgsf once per process, whichever reader or writer comes first.
inline void InitGsfOnce() {
  static std::once_flag Once;
  std::call_once(Once, [] { gsf_init(); });
}

// The message of Err (freed here), or Fallback when there is none.
inline std::string TakeError(GError *Err, const char *Fallback) {
  std::string Text = (Err && Err->message) ? Err->message : Fallback;
  if (Err) g_error_free(Err);
  return Text;
}

} // namespace Names
