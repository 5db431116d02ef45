/*
 * Turns a caught exception, possibly wrapping others through std::nested_exception, into error-box
 * text. The message and the advice each come from the innermost exception that has a non-empty
 * one. ErrorBoxText puts the advice above the message, which ends in a period.
 */
#include "AppError.h"

#include "MessageHelper.h"

namespace {
QString ownMessage(const std::exception &e) {
  if (auto *a = dynamic_cast<const EAppError *>(&e)) return a->message();
  return QString::fromUtf8(e.what());
}
} // namespace

// Recurses down the nesting chain, and a deeper non-empty message replaces this one. An outer
// "Cannot save" wrapping an inner "Disk full" yields "Disk full".
QString InnermostMessage(const std::exception &e) {
  QString msg = ownMessage(e);
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception &inner) {
    const QString innerMsg = InnermostMessage(inner);
    if (!innerMsg.isEmpty()) msg = innerMsg;
  } catch (...) {
  }
  return msg;
}

QString InnermostMessage(std::exception_ptr p) {
  try {
    if (p) std::rethrow_exception(p);
  } catch (const std::exception &e) {
    return InnermostMessage(e);
  } catch (...) {
  }
  // Reached for a null pointer or an exception not derived from std::exception.
  return QStringLiteral("Unknown error");
}

QString StandardErrorText(const QString &message) {
  // A period is appended when the last character's code is above '.', so "Disk full" becomes "Disk
  // full." while "Done." stays as it is.
  if (!message.isEmpty() && message.at(message.size() - 1).unicode() > u'.') return message + u'.';
  return message;
}

namespace {
QString InnermostAdvice(const std::exception &e) {
  QString advice;
  if (auto *a = dynamic_cast<const EAppError *>(&e)) advice = a->advice();
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception &inner) {
    const QString innerAdvice = InnermostAdvice(inner);
    if (!innerAdvice.isEmpty()) advice = innerAdvice;
  } catch (...) {
  }
  return advice;
}
} // namespace

QString ErrorBoxText(std::exception_ptr p) {
  const QString text = StandardErrorText(InnermostMessage(p));
  QString advice;
  try {
    if (p) std::rethrow_exception(p);
  } catch (const std::exception &e) {
    advice = InnermostAdvice(e);
  } catch (...) {
  }
  return advice.isEmpty() ? text : advice + QStringLiteral("\n\n") + text;
}

void ReportException(std::exception_ptr p) { ShowAppErrorBox(ErrorBoxText(p)); }
