/*
 * Offers the rows of a fixed mode table in a combo box and hands the pick back as the dialog's
 * result code. FillModes has to run before exec(), as it fills the combo and connects its signal.
 * ResChanged uses the combo index directly as a table index, so the combo must keep the table's
 * order and hold nothing else.
 */
#include "console/dialogs/resolution_dlg.h"

#include "console/core/console_routines.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QPushButton>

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

// Leaves out the end row: eight table rows give 7, so ResChanged accepts indexes 0 to 6.
constexpr int kVideoModeCount = static_cast<int>(std::size(kVideoModes)) - 1;

// The row's text with its two numbers filled in. Done by replacing rather
// than printf, so a translated format cannot ask for more arguments.
QString ModeText(const VideoModeRow& row) {
    QString text = QCoreApplication::translate("ResolutionDlg", row.format);
    // Each round replaces the leftmost %d still there, so 1280 and 720 give "1280 x 720 HiColor".
    // A translation with fewer markers ends the loop early.
    for (const int number : {row.width, row.height}) {
        const int at = text.indexOf("%d");
        if (at < 0) break;
        text.replace(at, 2, QString::number(number));
    }
    return text;
}

}  // namespace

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
    // The card sits above the low four bits, already counted from one: 0x11 gives card 1.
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

// The base keeps mode 0 apart from a cancelled dialog: mode 0 ends with 9, mode 5 with 14.
void ResolutionDlg::apply() { done(chosen_mode_ + kApplyResultBase); }

void ResolutionDlg::cancel() { close(); }
