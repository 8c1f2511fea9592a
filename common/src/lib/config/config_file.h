// Settings files read and written through GLib's key files. The objects keep
// no values: every read loads the file again and every write changes one key
// of the file as it is now, so the daemon, the link processes and the boot
// image server always see each other's changes. Texts are ISO-8859-1.
#pragma once

#include <string>
#include <utility>

constexpr const char* kKorrelConfPath = "/etc/halvermoot/korrel.conf";
constexpr const char* kCustomConfPath = "/etc/gdm/custom.conf";

class configFile {
public:
    explicit configFile(std::string path);
    virtual ~configFile();

    // False when the group or key is missing or the value is no boolean.
    bool GetBool(const char* group, const char* key) const;
    // False when `value` is null or the group or key is missing; a value that
    // is no integer is found with value 0.
    bool GetInt(const char* group, const char* key, int* value) const;
    // Empty when the group or key is missing.
    std::string GetString(const char* group, const char* key) const;

    // Each write changes one key and keeps everything else, comments included;
    // false when the file could not be rewritten (or was not, because it has
    // a line that cannot be parsed).
    bool SetBool(const char* group, const char* key, bool value) const;
    bool SetInt(const char* group, const char* key, int value) const;
    bool SetString(const char* group, const char* key, const std::string& value) const;

    const std::string& Path() const { return path_; }

protected:
    // (found, value), value 0 when not found.
    std::pair<bool, int> GetIntPair(const char* group, const char* key) const;

private:
    std::string path_;
};

class configFileKorrel : public configFile {
public:
    explicit configFileKorrel(std::string path = kKorrelConfPath) : configFile(std::move(path)) {}

    bool GetEnableOp4() const { return GetBool("video", "EnableOp4"); }
    bool SetEnableOp4(bool value) const { return SetBool("video", "EnableOp4", value); }

    std::pair<bool, int> Getstreaming() const { return GetIntPair("streaming", "streaming"); }
    bool Setstreaming(int value) const { return SetInt("streaming", "streaming", value); }
    std::pair<bool, int> Getcapture() const { return GetIntPair("streaming", "capture"); }
    bool Setcapture(int value) const { return SetInt("streaming", "capture", value); }
    std::pair<bool, int> Getdefquality() const { return GetIntPair("streaming", "defquality"); }
    bool Setdefquality(int value) const { return SetInt("streaming", "defquality", value); }
    std::pair<bool, int> Getdynamicquality() const { return GetIntPair("streaming", "dynamicquality"); }
    bool Setdynamicquality(int value) const { return SetInt("streaming", "dynamicquality", value); }

    std::pair<bool, int> GetDelayUntilShutdown() const { return GetPolicy("DelayUntilShutdown"); }
    bool SetDelayUntilShutdown(int value) const { return SetPolicy("DelayUntilShutdown", value); }
    std::pair<bool, int> GetSendMessagePolicy() const { return GetPolicy("SendMessagePolicy"); }
    bool SetSendMessagePolicy(int value) const { return SetPolicy("SendMessagePolicy", value); }
    std::pair<bool, int> GetConsoleInTrayMenu() const { return GetPolicy("ConsoleInTrayMenu"); }
    bool SetConsoleInTrayMenu(int value) const { return SetPolicy("ConsoleInTrayMenu", value); }
    std::pair<bool, int> GetAllowAccessToUsbStorageDevicesAttachedToTerminals() const {
        return GetPolicy("AllowAccessToUsbStorageDevicesAttachedToTerminals");
    }
    bool SetAllowAccessToUsbStorageDevicesAttachedToTerminals(int value) const {
        return SetPolicy("AllowAccessToUsbStorageDevicesAttachedToTerminals", value);
    }
    std::pair<bool, int> GetDisconnectedSessionTimeout() const { return GetPolicy("DisconnectedSessionTimeout"); }
    bool SetDisconnectedSessionTimeout(int value) const { return SetPolicy("DisconnectedSessionTimeout", value); }
    std::pair<bool, int> GetDisableWallpaperBitmaps() const { return GetPolicy("DisableWallpaperBitmaps"); }
    bool SetDisableWallpaperBitmaps(int value) const { return SetPolicy("DisableWallpaperBitmaps", value); }
    std::pair<bool, int> GetDisplayLastUserName() const { return GetPolicy("DisplayLastUserName"); }
    bool SetDisplayLastUserName(int value) const { return SetPolicy("DisplayLastUserName", value); }
    std::pair<bool, int> GetKeldUsbPortSupport() const { return GetPolicy("KeldUsbPortSupport"); }
    bool SetKeldUsbPortSupport(int value) const { return SetPolicy("KeldUsbPortSupport", value); }
    std::pair<bool, int> GetAllowAccessToUsb() const { return GetPolicy("AllowAccessToUsb"); }
    bool SetAllowAccessToUsb(int value) const { return SetPolicy("AllowAccessToUsb", value); }

    std::string GetBootServerName() const { return GetString("bootserver", "name"); }

private:
    std::pair<bool, int> GetPolicy(const char* key) const { return GetIntPair("securepolicy", key); }
    bool SetPolicy(const char* key, int value) const { return SetInt("securepolicy", key, value); }
};

class configFileCustom : public configFile {
public:
    explicit configFileCustom(std::string path = kCustomConfPath) : configFile(std::move(path)) {}

    std::string GetAutomaticLogin() const { return GetString("daemon", "AutomaticLogin"); }
    bool SetAutomaticLogin(const char* user) const { return SetString("daemon", "AutomaticLogin", user ? user : ""); }
    bool SetAutomaticLogin(const std::string& user) const { return SetString("daemon", "AutomaticLogin", user); }

    // Only the exact value "True" counts, as the display manager reads it.
    bool IsAutomaticLoginEnabled() const { return GetString("daemon", "AutomaticLoginEnable") == "True"; }
    bool SetAutomaticLoginEnable(bool enable) const {
        return SetString("daemon", "AutomaticLoginEnable", enable ? "True" : "False");
    }
};
