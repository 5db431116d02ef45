#include "AppError.h"

namespace {
QString ownMessage(const std::exception &e) {
  if (auto *a = dynamic_cast<const EAppError *>(&e)) return a->message();
  return QString::fromUtf8(e.what());
}

// The innermost non-empty text that Get finds in an error and the errors nested in it.
template <typename F> QString Innermost(const std::exception &e, F Get) {
  QString text = Get(e);
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception &inner) {
    const QString innerText = Innermost(inner, Get);
    if (!innerText.isEmpty()) text = innerText;
  } catch (...) {}
  return text;
}
} // namespace

QString Common::InnermostMessage(const std::exception &e) { return Innermost(e, ownMessage); }

QString Common::InnermostMessage(std::exception_ptr p) {
  try {
    if (p) std::rethrow_exception(p);
  } catch (const std::exception &e) {
    return Common::InnermostMessage(e);
  } catch (...) {}
  return QStringLiteral("Unknown error");
}

QString Common::StandardErrorText(const QString &message) {
  if (!message.isEmpty() && message.at(message.size() - 1).unicode() > u'.') return message + u'.';
  return message;
}

QString Common::ErrorBoxText(std::exception_ptr p) {
  const QString text = Common::StandardErrorText(Common::InnermostMessage(p));
  QString advice;
  try {
    if (p) std::rethrow_exception(p);
  } catch (const std::exception &e) {
    advice = Innermost(e, [](const std::exception &x) {
      const auto *a = dynamic_cast<const EAppError *>(&x);
      return a ? a->advice() : QString();
    });
  } catch (...) {}
  return advice.isEmpty() ? text : advice + QStringLiteral("\n\n") + text;
}
