/*
 * Turns an exception into the text of the error box. Nested errors are unwrapped to the innermost
 * one with a non-empty text, and an EAppError gives its Message and Advice in place of what().
 */
#include "AppError.h"

namespace {
QString OwnMessage(const std::exception &E) {
  if (auto *a = dynamic_cast<const EAppError *>(&E)) return a->Message();
  return QString::fromUtf8(E.what());
}

// The innermost non-empty text that Get finds in an error and the errors nested in it.
template <typename TFunc> QString Innermost(const std::exception &E, TFunc Get) {
  QString text = Get(E);
  try {
    std::rethrow_if_nested(E);
  } catch (const std::exception &inner) {
    const QString innerText = Innermost(inner, Get);
    // A nested error with no text, or one not derived from std::exception, leaves the outer text
    // in place.
    if (!innerText.isEmpty()) text = innerText;
  } catch (...) {}
  return text;
}
} // namespace

QString Common::InnermostMessage(const std::exception &E) { return Innermost(E, OwnMessage); }

QString Common::InnermostMessage(const std::exception_ptr &P) {
  try {
    if (P) std::rethrow_exception(P);
  } catch (const std::exception &e) {
    return Common::InnermostMessage(e);
  } catch (...) {}
  return QStringLiteral("Unknown error");
}

QString Common::StandardErrorText(const QString &Message) {
  // "Failed" ends in 'd', which is above '.', so it gets a full stop. "Failed." and "Failed!" ('!'
  // is below '.') are left as they are.
  if (!Message.isEmpty() && Message.at(Message.size() - 1).unicode() > u'.') return Message + u'.';
  return Message;
}

QString Common::ErrorBoxText(const std::exception_ptr &P) {
  const QString text = Common::StandardErrorText(Common::InnermostMessage(P));
  QString advice;
  try {
    if (P) std::rethrow_exception(P);
  } catch (const std::exception &e) {
    advice = Innermost(e, [](const std::exception &X) {
      const auto *a = dynamic_cast<const EAppError *>(&X);
      return a ? a->Advice() : QString();
    });
  } catch (...) {}
  // Advice is searched for separately, so it may come from another level than the message.
  return advice.isEmpty() ? text : advice + QStringLiteral("\n\n") + text;
}
