// The form of the system settings page: a scroll area with three tabs of
// server-wide settings and the Apply button below it. A plain record of
// pointers to its widgets, named by their object names; the widgets belong
// to the page it is set up on. It holds no logic beyond limits and texts.
#pragma once

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class QWidget;

inline constexpr int kSystemSettingsWidth = 985;
inline constexpr int kSystemSettingsHeight = 693;
inline constexpr int kMaxCleanupTimeoutMinutes = 71582;
inline constexpr int kMaxDelayUntilShutdownSeconds = 900;
inline constexpr int kMinJpgQuality = 5;
inline constexpr int kMaxJpgQuality = 95;
inline constexpr int kMaxAutoLogonUserName = 20;
inline constexpr int kMaxAutoLogonPassword = 127;
inline constexpr int kMaxRemoteConsolePassword = 16;

class SystemSettingsForm {
public:
    // Frame.
    QVBoxLayout* verticalLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QGridLayout* gridLayoutContents = nullptr;
    QTabWidget* tabSettings = nullptr;
    QHBoxLayout* horizontalLayoutApply = nullptr;
    QPushButton* pushButtonApply = nullptr;

    // "Common".
    QWidget* widgetCommon = nullptr;
    QGridLayout* gridLayoutCommon = nullptr;
    QLabel* labelMyComputerName = nullptr;
    QLabel* labelComputerName = nullptr;
    QLabel* labelMySystemUpTime = nullptr;
    QLabel* labelSystemUpTime = nullptr;
    QGroupBox* groupBoxAutoLogon = nullptr;
    QGridLayout* gridLayoutAutoLogon = nullptr;
    QCheckBox* checkBoxMainStationAutoLogon = nullptr;
    QLabel* labelUserName = nullptr;
    QLineEdit* lineEditUserName = nullptr;
    QLabel* labelUserPassword = nullptr;
    QLineEdit* lineEditUserPassword = nullptr;
    QLabel* labelDisconnectSessionCleanupTimeOut = nullptr;
    QSpinBox* spinBoxDisconnectSessionCleanupTimeout = nullptr;
    QLabel* labelMinutes = nullptr;
    QLabel* labelSendMessagePolicy = nullptr;
    QComboBox* comboBoxSendMessagePolicy = nullptr;
    QLabel* labelStartConsoleFromTray = nullptr;
    QCheckBox* checkBoxStartConsoleFromTray = nullptr;
    QLabel* labelDisplayDesktopWallpapers = nullptr;
    QCheckBox* checkBoxDisplayDesktopWallpapers = nullptr;
    QLabel* labelDisplayLastUserName = nullptr;
    QCheckBox* checkBoxDisplayLastUserName = nullptr;
    QLabel* labelAskUserPermissionToViewSession = nullptr;
    QCheckBox* checkBoxAskUserPermissionToViewSession = nullptr;
    QLabel* labelDelayUntilShutdown = nullptr;
    QSpinBox* spinBoxDelayUntilShutdown = nullptr;
    QLabel* labelSeconds = nullptr;

    // "P-Series/Z-Series".
    QWidget* widgetSeries = nullptr;
    QVBoxLayout* verticalLayoutSeries = nullptr;
    QGridLayout* gridLayoutSeries = nullptr;
    QGroupBox* groupBoxVideoStreamingSupport = nullptr;
    QGridLayout* gridLayoutStreaming = nullptr;
    QLabel* labelVideoStreamingSupport = nullptr;
    QCheckBox* checkBoxVideoStreamingSupport = nullptr;
    QLabel* labelAccelerateFlash = nullptr;
    QCheckBox* checkBoxAccelerateFlash = nullptr;
    QLabel* labelJpgCompressionRatio = nullptr;
    QSlider* sliderJpgCompression = nullptr;
    QLabel* labelPercent = nullptr;
    QCheckBox* checkBoxAdaptiveCompression = nullptr;
    QGroupBox* groupBoxUsbSupport = nullptr;
    QGridLayout* gridLayoutUsb = nullptr;
    QLabel* labelUsbSupport = nullptr;
    QCheckBox* checkBoxUsbSupport = nullptr;
    QLabel* labelAccessToAttachedUsbDevices = nullptr;
    QCheckBox* checkBoxAccessToAttachedUsbDevices = nullptr;
    QGroupBox* groupBoxRemoteConsole = nullptr;
    QGridLayout* gridLayoutRemoteConsole = nullptr;
    QLabel* labelEnableRemoteConsole = nullptr;
    QCheckBox* checkBoxEnableRemoteConsole = nullptr;
    QLabel* labelRemotePassword = nullptr;
    QLineEdit* lineEditRemoteConsolePassword = nullptr;

    // "Performance Profiles": the page fills it.
    QWidget* widgetPerformanceProfiles = nullptr;

    // Builds the form on `page` and sets its texts; opens on tab 0.
    void setupUi(QWidget* page);
    // Every text again (also on a language change).
    void retranslateUi(QWidget* page);

private:
    void setupFrame(QWidget* page);
    void setupCommonTab();
    void setupSeriesTab();
    void setupFocusOrder(QWidget* page);
};
