// The lookup behind get_autologon_password (clientlib/autologon_password.h)
// over a given file, so that tests need not use the data folder.
#pragma once

#include <QString>

#include <cstdint>

constexpr const wchar_t* kAutoLogonsFile = L"AutoLogons.xml";

// As get_autologon_password, reading the device list at `path`.
bool get_autologon_password_from(const QString& path, std::uint32_t device_number, const char* user_name,
                                 unsigned int size, char* password, int profile_index);
