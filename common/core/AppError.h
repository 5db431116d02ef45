#pragma once
// Errors of the core: a failure is raised as an exception whose innermost
// message (and advice) the window layer shows in the standard error box.
#include <QString>
#include <exception>
#include <string>

class EAppError : public std::exception {
public:
  explicit EAppError(QString Message, QString Advice = QString())
      : FMessage(std::move(Message)), FAdvice(std::move(Advice)), FUtf8(FMessage.toStdString()) {}
  const QString &Message() const { return FMessage; }
  // What the operator should know and do, in plain words (may be empty).
  const QString &Advice() const { return FAdvice; }
  const char *what() const noexcept override { return FUtf8.c_str(); }

private:
  QString FMessage;
  QString FAdvice;
  std::string FUtf8;
};

namespace Common {
// The message of the innermost error that has one (errors wrapped with
// std::throw_with_nested are unwrapped).
QString InnermostMessage(const std::exception &E);
QString InnermostMessage(const std::exception_ptr &P);
// The text of the standard error box: the message, with a full stop appended
// when its last character's code is greater than that of the full stop.
QString StandardErrorText(const QString &Message);
// The text of the standard error box for an error: the innermost error's
// advice (when it has one), then, below it, its message by the rule above.
QString ErrorBoxText(const std::exception_ptr &P);
} // namespace Common
