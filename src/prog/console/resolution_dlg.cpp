#include "console/resolution_dlg.h"

#include "console/console_routines.h"
#include "console/form_widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

const VideoModeRow kVideoModes[] = {
    {0, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 800, 600, 16},
    {1, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 1024, 768, 16},
    {2, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 1280, 720, 16},
    {3, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 1280, 800, 16},
    {4, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 1280, 1024, 16},
    {5, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 1440, 900, 16},
    {6, QT_TRANSLATE_NOOP("ResolutionDlg", "%d x %d HiColor"), 1360, 768, 16},
    {kVideoModeEndId, nullptr, 0, 0, 0},
};

namespace {

constexpr int kVideoModeCount = static_cast<int>(std::size(kVideoModes)) - 1;

// The row's text with its two numbers filled in. Done by replacing rather
// than printf, so a translated format cannot ask for more arguments.
QString ModeText(const VideoModeRow& row) {
    QString text = QCoreApplication::translate("ResolutionDlg", row.format);
    for (const int number : {row.width, row.height}) {
        const int at = text.indexOf("%d");
        if (at < 0) break;
        text.replace(at, 2, QString::number(number));
    }
    return text;
}

}  // namespace

void Ui_ChgResolutionDlg::setupUi(QDialog* dialog) {
    dialog->setObjectName("ChgResolutionDlg");
    dialog->setFixedSize(420, 270);
    gResSetting = NewNamed<QGroupBox>(dialog, "gResSetting");
    cResolution = NewNamed<QComboBox>(gResSetting, "cResolution");
    ResolutionInfo = NewNamed<QLabel>(gResSetting, "ResolutionInfo");
    ResolutionInfo->setTextFormat(Qt::AutoText);
    ResolutionInfo->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    ResolutionInfo->setWordWrap(true);
    ResolutionInfo->setScaledContents(true);
    auto* group_layout = new QVBoxLayout(gResSetting);
    group_layout->addWidget(cResolution);
    group_layout->addWidget(ResolutionInfo, 1);

    pbApply = NewNamed<QPushButton>(dialog, "pbApply");
    pbCancel = NewNamed<QPushButton>(dialog, "pbCancel");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(pbApply);
    buttons->addWidget(pbCancel);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(gResSetting, 1);
    layout->addLayout(buttons);
    retranslateUi(dialog);
}

void Ui_ChgResolutionDlg::retranslateUi(QDialog* dialog) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("ChgResolutionDlg", text); };
    dialog->setWindowTitle(tr("Set Desktop Resolution"));
    pbApply->setText(tr("Appl&y"));
    pbApply->setShortcut(QKeySequence(tr("Alt+Y")));
    pbCancel->setText(tr("C&ancel"));
    pbCancel->setShortcut(QKeySequence(tr("Alt+A")));
    gResSetting->setTitle(tr("Card Settings"));
    ResolutionInfo->setText(
        tr("Please note, <b>all </b>Stations of the selected card will use the same<br> "
           "resolution.\nTo change the resolution affected Sessions will be restarted. "
           "<br>Non saved user data will be lost !"));
}

ResolutionDlg::ResolutionDlg(QWidget* parent, const char* name, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setupUi(this);
    if (name) setWindowTitle(QString::fromLatin1(name));
    chosen_mode_ = 0;
    connect(pbApply, &QPushButton::clicked, this, &ResolutionDlg::apply);
    connect(pbCancel, &QPushButton::clicked, this, &ResolutionDlg::cancel);
}

void ResolutionDlg::FillModes(int current_mode, std::uint32_t station_id) {
    chosen_mode_ = current_mode;
    station_id_ = station_id;
    for (const VideoModeRow* row = kVideoModes; row->id != kVideoModeEndId && row->width && row->height; ++row) {
        cResolution->addItem(ModeText(*row));
        if (row->id == current_mode) cResolution->setCurrentIndex(cResolution->count() - 1);
    }
    pbApply->setEnabled(false);
    setWindowTitle(tr("Video Mode Resolution for Card %1").arg(station_id_ >> 4));
    LoadConsoleImages();
    setWindowIcon(QIcon(":/images/resolution.png"));
    // Connected after filling, so only the user's choice enables Apply.
    connect(cResolution, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ResolutionDlg::ResChanged);
}

void ResolutionDlg::ResChanged(int index) {
    if (index < 0 || index >= kVideoModeCount) return;  // emptied, or not a row of the table
    chosen_mode_ = kVideoModes[index].id;
    pbApply->setEnabled(true);
}

void ResolutionDlg::apply() { done(chosen_mode_ + kApplyResultBase); }

void ResolutionDlg::cancel() { close(); }
