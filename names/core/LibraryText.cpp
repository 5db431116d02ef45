/*
 * Turns an error of Qt's XML stream reader into a text for the operator, ending with the line and
 * column where reading stopped. XmlErrorText looks for a match among the known English messages.
 * If none matches, it keeps the reader's own message when that holds no Latin word; otherwise it
 * falls back on a text chosen by the reader's error code.
 */
#include "LibraryText.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// One known message of the reader. Entries are tried in table order and the first match wins, so
// an entry placed after a broader pattern that also fits is never reached.
struct TKnownMessage {
  const char *Pattern; // the reader's text; %1 and %2 stand for quoted parts
  const char16_t *Text;
};

// The XML reader's messages (Qt 6), and what they mean to the operator.
const TKnownMessage KXmlMessages[] = {
    {"Entity expands to more characters than the entity expansion limit.",
     u"实体展开后超过了长度上限（文件可能是恶意构造的）"},
    {"Self-referencing entity detected.", u"实体引用了它自己"},
    {"Recursive entity detected.", u"实体递归引用"},
    {"Extra content at end of document.", u"文档结束后还有多余的内容"},
    {"Premature end of document.", u"文档没有完整结束"},
    {"Invalid document.", u"不是有效的 XML 文档"},
    {"Attribute %1 redefined.", u"同一个属性出现了两次"},
    {"Expected %1, but got %2.", u"出现了不该在这里的内容"},
    {"Unexpected %1.", u"出现了不该在这里的内容"},
    {"Expected character data.", u"这里应当是文字内容"},
    {"Invalid entity value.", u"实体的值无效"},
    {"Invalid XML version string.", u"XML 版本写法无效"},
    {"Unsupported XML version.", u"不支持的 XML 版本"},
    {"Encoding %1 is unsupported", u"不支持文档的文字编码"},
    {"%1 is an invalid encoding name.", u"文字编码名称无效"},
    {"Standalone accepts only yes or no.", u"XML 声明无效"},
    {"Invalid attribute in XML declaration.", u"XML 声明无效"},
    {"The standalone pseudo attribute must appear after the encoding.", u"XML 声明无效"},
    {"Namespace prefix %1 not declared", u"命名空间前缀没有声明"},
    {"Illegal namespace declaration.", u"命名空间声明无效"},
    {"Unexpected character %1 in public id literal.", u"文档类型声明中有无效的字符"},
    {"Encountered incorrectly encoded content.", u"文字编码有误"},
    {"Sequence %1 not allowed in content.", u"内容中有不允许的字符序列"},
    {"Opening and ending tag mismatch.", u"开始标记和结束标记不匹配"},
    {"Entity %1 not declared.", u"引用了没有声明的实体"},
    {"Reference to unparsed entity %1.", u"引用了不能解析的实体"},
    {"Reference to external entity %1 in attribute value.", u"属性值中引用了外部实体"},
    {"Invalid character reference.", u"字符引用无效"},
    {"Invalid XML character.", u"含有 XML 不允许的字符"},
    {"Invalid XML name.", u"XML 名称无效"},
    {"Invalid processing instruction name.", u"处理指令名称无效"},
    {"%1 is an invalid processing instruction name.", u"处理指令名称无效"},
    {"XML declaration not at start of document.", u"XML 声明不在文档开头"},
    {"Start tag expected.", u"这里应当是开始标记"},
};

// The reader's message as a pattern: "%1" and "%2" match any text.
bool Matches(const char *Pattern, const QString &Message) {
  // The literal pieces between placeholders are escaped, so that "." or "(" match only themselves,
  // then joined with ".*" and anchored at both ends so the whole message must fit. For example,
  // "Entity %1 not declared." matches "Entity 'x' not declared." but not a message with more text
  // after it.
  static const QRegularExpression Placeholder(QStringLiteral("%[12]"));
  QStringList pieces = QString::fromLatin1(Pattern).split(Placeholder);
  for (QString &piece : pieces) piece = QRegularExpression::escape(piece);
  return QRegularExpression(QLatin1Char('^') + pieces.join(QLatin1String(".*")) + QLatin1Char('$'),
                            QRegularExpression::DotMatchesEverythingOption)
      .match(Message)
      .hasMatch();
}

// Three or more ASCII letters in a row mark the message as still English; a message without such a
// word is shown as it stands.
bool HasLatinWord(const QString &Text) {
  static const QRegularExpression Word(QStringLiteral("[A-Za-z]{3,}"));
  return Word.match(Text).hasMatch();
}

} // namespace

QString Names::XmlErrorText(const QXmlStreamReader &Xml) {
  const QString message = Xml.errorString();
  QString text;
  for (const TKnownMessage &known : KXmlMessages) {
    if (Matches(known.Pattern, message)) {
      text = QString::fromUtf16(known.Text);
      break;
    }
  }
  // Reached only when no known pattern matched.
  if (text.isEmpty() && !message.isEmpty() && !HasLatinWord(message)) text = message;
  if (text.isEmpty()) {
    // CustomError and NoError share the generic text.
    switch (Xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError: text = QStringLiteral("文档没有完整结束"); break;
    case QXmlStreamReader::UnexpectedElementError: text = QStringLiteral("出现了不该在这里的元素"); break;
    case QXmlStreamReader::NotWellFormedError: text = QStringLiteral("XML 格式不正确"); break;
    case QXmlStreamReader::CustomError:
    case QXmlStreamReader::NoError: text = QStringLiteral("XML 内容有误"); break;
    }
  }
  // For example, "文档没有完整结束（第 3 行第 14 列）".
  return QStringLiteral("%1（第 %2 行第 %3 列）").arg(text).arg(Xml.lineNumber()).arg(Xml.columnNumber());
}
