// The checks of the names the administrator types on the server-group
// page. Each takes the text already trimmed.
#pragma once

#include <QString>

enum class GroupNameCheck { kValid, kBadLength, kNotAlphanumeric };
enum class ServerNameCheck { kValid, kBadLength, kBadCharacter };

inline constexpr int kGroupNameMaxLength = 64;
inline constexpr int kServerNameMaxLength = 15;

// 1 to 64 characters, each an ASCII letter, an ASCII digit or '_'.
GroupNameCheck check_group_name(const QString& name);

// A NetBIOS computer name or an IP address: 1 to 15 characters, none of
// \ / : * ? " < > |, and no leading '.'. The server-group request carries
// names as NUL-ended Latin-1, so control characters and characters outside
// Latin-1 are refused too: they would split or garble the name on the wire.
ServerNameCheck check_server_name(const QString& name);
