#include "clientlib/qt/profile_text.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

const QString kFtpScheme = QStringLiteral("ftp://");

// The text between "ftp://" and the first "@", when the url has both.
std::optional<QString> ftp_credentials(const QString& url) {
    if (!url.startsWith(kFtpScheme)) return std::nullopt;
    const int at = url.indexOf('@', kFtpScheme.size());
    if (at < 0) return std::nullopt;
    return url.mid(kFtpScheme.size(), at - kFtpScheme.size());
}

}  // namespace

QString format_ipv4(std::uint32_t word) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &word, sizeof bytes);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

std::optional<std::uint32_t> parse_ipv4(const QString& text) {
    const QStringList parts = text.split('.', Qt::KeepEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 3) return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::string field_text(const QString& text, std::size_t width) {
    if (width == 0) return {};
    const QByteArray latin1 = text.toLatin1();
    return std::string(latin1.constData(), std::min<std::size_t>(latin1.size(), width - 1));
}

void qstring_to_field(const QString& text, char* field, std::size_t width) {
    if (width == 0) return;
    std::memset(field, 0, width);
    // Unit by unit into the field, with no copy on the heap: the fields
    // hold passwords. Same result as field_text.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(text.size()), width - 1);
    for (std::size_t at = 0; at < count; ++at) {
        const char16_t unit = text.at(static_cast<int>(at)).unicode();
        field[at] = unit <= 0xFF ? static_cast<char>(unit) : '?';
    }
}

QString ftp_url_host(const QString& url) {
    const int at = url.indexOf('@');
    if (at < 0) return url;
    const int second = url.indexOf('@', at + 1);
    return kFtpScheme + url.mid(at + 1, second < 0 ? -1 : second - at - 1);
}

QString ftp_url_username(const QString& url) {
    const std::optional<QString> credentials = ftp_credentials(url);
    if (!credentials) return {};
    return credentials->section(':', 0, 0);
}

QString ftp_url_password(const QString& url) {
    const std::optional<QString> credentials = ftp_credentials(url);
    if (!credentials) return {};
    const int colon = credentials->indexOf(':');
    return colon < 0 ? QString() : credentials->mid(colon + 1);
}

QString ftp_url_add_credentials(const QString& url, const QString& user, const QString& password) {
    if (user.isEmpty()) return url;
    const QString credentials = password.isEmpty() ? user + '@' : user + ':' + password + '@';
    return url.left(kFtpScheme.size()) + credentials + url.mid(kFtpScheme.size());
}

QString device_field_text(const std::uint8_t* field, std::size_t width) {
    std::size_t end = 0;
    while (end < width && field[end] != 0 && field[end] != 0xFF) ++end;
    while (end > 0 && field[end - 1] == ' ') --end;
    return QString::fromLatin1(reinterpret_cast<const char*>(field), static_cast<int>(end));
}
