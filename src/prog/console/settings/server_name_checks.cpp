#include "console/settings/server_name_checks.h"

namespace {

bool IsAsciiAlphanumericOrUnderscore(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool IsRefusedInServerName(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || u > 0xFF) return true;
    return QStringLiteral("\\/:*?\"<>|").contains(c);
}

}  // namespace

GroupNameCheck check_group_name(const QString& name) {
    if (name.isEmpty() || name.size() > kGroupNameMaxLength) return GroupNameCheck::kBadLength;
    for (const QChar c : name)
        if (!IsAsciiAlphanumericOrUnderscore(c)) return GroupNameCheck::kNotAlphanumeric;
    return GroupNameCheck::kValid;
}

ServerNameCheck check_server_name(const QString& name) {
    if (name.isEmpty() || name.size() > kServerNameMaxLength) return ServerNameCheck::kBadLength;
    if (name.startsWith('.')) return ServerNameCheck::kBadCharacter;
    for (const QChar c : name)
        if (IsRefusedInServerName(c)) return ServerNameCheck::kBadCharacter;
    return ServerNameCheck::kValid;
}
