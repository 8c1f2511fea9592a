/*
 * Lists the display modes of a card in a combo box and applies the one picked. FillModes has to
 * come first: it stores the station that addresses the card and keeps modes_ in the order of the
 * rows, so that a row number is also an index into modes_. ButtonOkClicked compares the chosen row
 * with the one preselected at filling and asks before it changes anything.
 */
#include "console/q_series/q_series_card_settings.h"

#include "console/core/console_prompt.h"
#include "hvapi/station_api.h"

#include <QComboBox>
#include <QDialogButtonBox>

#include <memory>

namespace {

bool SameMode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.refresh_rate == b.refresh_rate;
}

}  // namespace

QSeriesCardSettings::QSeriesCardSettings(QWidget* parent, IHvStationApi* station_api)
    : QDialog(parent), station_api_(station_api) {
    ui_.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui_.buttonBox, &QDialogButtonBox::accepted, this, &QSeriesCardSettings::ButtonOkClicked);
    connect(ui_.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void QSeriesCardSettings::FillModes(int station) {
    station_ = station;
    modes_.clear();
    QComboBox* combo = ui_.comboBoxDisplayResolution;
    combo->clear();
    combo->setEnabled(true);
    // The combo box has just been emptied, so this is -1. It stays -1 if the current mode is not
    // among the listed ones, and no row is then preselected.
    initial_index_ = combo->currentIndex();

    uint32_t id = static_cast<uint32_t>(station);
    uint32_t count = 0;
    DisplayMode* listed = nullptr;
    DisplayMode current{};
    const bool listed_ok = station_api_->GetDisplayModes(&id, &count, &listed) >= 0;
    // A new array of the client's that the dialog copies and releases, also
    // when the current mode cannot be read.
    const std::unique_ptr<DisplayMode[]> owned(listed_ok ? listed : nullptr);
    if (!listed_ok || station_api_->GetCurrentDisplayMode(&id, &current) < 0) {
        // modes_ is still empty here, so OK closes the dialog without a call to set a mode.
        combo->setEnabled(false);
        return;
    }
    if (listed) modes_.assign(listed, listed + count);

    for (size_t index = 0; index < modes_.size(); ++index) {
        const DisplayMode& mode = modes_[index];
        combo->addItem(
            tr("%1 by %2, %3 bit, %4 Hertz").arg(mode.width).arg(mode.height).arg(mode.depth).arg(mode.refresh_rate));
        if (SameMode(mode, current)) initial_index_ = static_cast<int>(index);
    }
    combo->setCurrentIndex(initial_index_);
}

void QSeriesCardSettings::ButtonOkClicked() {
    const int chosen = ui_.comboBoxDisplayResolution->currentIndex();
    // The row was not changed, none is chosen (-1), or it has no entry in modes_: there is nothing
    // to set.
    if (chosen == initial_index_ || chosen < 0 || static_cast<size_t>(chosen) >= modes_.size()) {
        done(QDialog::Accepted);
        return;
    }
    // The change is made at once: every session of the card is closed and
    // started again, so the question says so.
    const QString question =
        tr("Display resolution change will take effect for all stations on selected terminal at once: their "
           "sessions will be restarted now and unsaved user data will be lost. Do you want to change display "
           "resolution now?");
    // Any answer but Yes returns to the open dialog with the choice kept.
    if (ConsoleBox::Question(this, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    uint32_t id = static_cast<uint32_t>(station_);
    const DisplayMode mode = modes_[static_cast<size_t>(chosen)];
    // A failure is reported, but the dialog still closes as accepted.
    if (station_api_->SetDisplayMode(&id, &mode) < 0)
        ConsoleBox::Warning(this, tr("The display resolution of the card could not be changed."));
    done(QDialog::Accepted);
}
