// Text helpers shared by the connection profiles and the console's device
// settings pages: dotted addresses, fixed-width device fields and the
// credentials of an update-source URL ("ftp://user:password@host/path").
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// "%1.%2.%3.%4" of the four bytes of `word` in memory order (the dotted form
// of a network-byte-order address).
QString format_ipv4(std::uint32_t word);

// The one reader of a dotted address typed into a dialog: exactly four
// decimal octets 0-255 (leading zeros are decimal, never octal), no short
// forms, no blanks. The address word in network byte order, or none.
std::optional<std::uint32_t> parse_ipv4(const QString& text);

// `text` as Latin-1 ('?' for other characters), cut to at most `width` - 1
// bytes so that a device field of `width` bytes always ends with a NUL.
std::string field_text(const QString& text, std::size_t width);
// field_text into a zero-filled field of `width` bytes, written in place
// (no heap copy of the text is made, so it suits passwords).
void qstring_to_field(const QString& text, char* field, std::size_t width);

QString ftp_url_host(const QString& url);
QString ftp_url_username(const QString& url);
QString ftp_url_password(const QString& url);
QString ftp_url_add_credentials(const QString& url, const QString& user, const QString& password);
// The same function under the name the system settings pages use.
inline QString build_ftp_url(const QString& url, const QString& user, const QString& password) {
    return ftp_url_add_credentials(url, user, password);
}

// A text field from a device: its bytes up to the first NUL or 0xFF, less
// trailing blanks, as Latin-1. Never reads past the field.
QString device_field_text(const std::uint8_t* field, std::size_t width);
