#pragma once
// Small pieces shared by the readers and writers built on libgsf.
#include <gsf/gsf-utils.h>

#include <cstring>
#include <mutex>
#include <string>

namespace Names {

// libgsf's warnings and assertion messages (a damaged workbook sets off
// many) are the library's notes to itself: each fault they stand for ends in
// an error of the reader or writer, which the operator sees in words. They
// are kept off the terminal, unless GLib's own switch G_MESSAGES_DEBUG names
// the domain (or "all"). Some of libgsf's files log without a domain: of
// those, only the library's own messages (its functions' assertions, its
// members that cannot be opened) are kept quiet.
inline void QuietGsfLog(const gchar *Domain, GLogLevelFlags Level, const gchar *Message, gpointer) {
  const char *debug = g_getenv("G_MESSAGES_DEBUG");
  const bool asked = debug && (std::strcmp(debug, "all") == 0 || (Domain && std::strstr(debug, Domain)) ||
                               (!Domain && std::strstr(debug, "libgsf")));
  const bool gsf = Domain || (Message && (std::strncmp(Message, "gsf_", 4) == 0 || std::strstr(Message, "infile")));
  if (asked || !gsf) g_log_default_handler(Domain, Level, Message, nullptr);
}

// Initializes libgsf once per process, whichever reader or writer comes
// first, and quiets its log messages.
inline void InitGsfOnce() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    gsf_init();
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                       G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
    for (const char *domain : {"libgsf", "libgsf:msole", "libgsf:zip", "libgsf:open_pkg", "libgsf:tar"})
      g_log_set_handler(domain, levels, QuietGsfLog, nullptr);
    g_log_set_handler(nullptr, levels, QuietGsfLog, nullptr);
  });
}

// The message of Err (freed here), or Fallback when there is none.
inline std::string TakeError(GError *Err, const char *Fallback) {
  std::string text = (Err && Err->message) ? Err->message : Fallback;
  if (Err) g_error_free(Err);
  return text;
}

} // namespace Names
