// The form of the system settings page: a scroll area with three tabs of
// server-wide settings and the Apply button below it, and the limits of its
// fields.
#pragma once

#include "ui_system_settings_form.h"

inline constexpr int kSystemSettingsWidth = 985;
inline constexpr int kSystemSettingsHeight = 693;
inline constexpr int kMaxCleanupTimeoutMinutes = 71582;
inline constexpr int kMaxDelayUntilShutdownSeconds = 900;
inline constexpr int kMinJpgQuality = 5;
inline constexpr int kMaxJpgQuality = 95;
inline constexpr int kMaxAutoLogonUserName = 20;
inline constexpr int kMaxAutoLogonPassword = 127;
inline constexpr int kMaxRemoteConsolePassword = 16;
