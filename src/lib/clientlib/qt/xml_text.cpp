/*
 * Copies a text one UTF-16 unit at a time, passing valid surrogate pairs through whole and
 * checking every other unit alone.
 */
#include "clientlib/qt/xml_text.h"

namespace {

bool allowed_in_xml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    // Complete pairs are copied before this check, so a surrogate seen here has no partner.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

}  // namespace

QString xml_allowed_text(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result.append(unit);
            result.append(text[++i]);
        } else {
            result.append(allowed_in_xml(unit.unicode()) ? unit : QChar('?'));
        }
    }
    return result;
}
