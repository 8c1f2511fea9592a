// Texts as an XML 1.0 file can hold them.
#pragma once

#include <QString>

// `text` with every character that XML 1.0 does not allow (control
// characters other than tab, line feed and carriage return, lone surrogates,
// U+FFFE and U+FFFF) replaced by '?'.
QString xml_allowed_text(const QString& text);
