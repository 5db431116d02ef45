#pragma once
// The libraries' own messages, which are English, in the operator's words:
// a box in Chinese never shows an English sentence of a library.
#include <QString>

class QXmlStreamReader;

namespace Names {

// Why the XML reader stopped, in Chinese, with the line and column: its
// known messages translated, any other one replaced by what kind of fault it
// is ("XML 内容有误"). A message Qt's own translation already gives in
// Chinese is kept.
QString XmlErrorText(const QXmlStreamReader &Xml);

} // namespace Names
