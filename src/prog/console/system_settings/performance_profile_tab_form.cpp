/*
 * Strings the tab's controls into one keyboard focus chain, listed in a single array from the
 * widget before the tab to the one after it.
 */
#include "console/system_settings/performance_profile_tab_form.h"

#include <iterator>

void ChainPerformanceProfileFocus(const Ui_PerformanceProfileTab& form, QWidget* before, QWidget* after) {
    QWidget* const order[] = {
        before,
        form.comboBoxProfileLAN,
        form.pushButtonProfileLAN,
        form.comboBoxProfileWiFi,
        form.pushButtonProfileWiFi,
        form.comboBoxProfileWAN,
        form.pushButtonProfileWAN,
        form.pushButtonCreatePerformanceProfile,
        form.pushButtonDeletePerformanceProfile,
        form.pushButtonAssignPerformanceProfilesRestoreDefaults,
        form.comboBoxPerformanceProfileName,
        form.pushButtonCustomizePerformanceProfileRestoreDefaults,
        form.tableWidgetPerformanceProfileFields,
        after,
    };
    // Each call places its second widget right behind its first, so the pairs are linked front to
    // back.
    for (size_t index = 1; index < std::size(order); ++index) QWidget::setTabOrder(order[index - 1], order[index]);
}
