// The settings dialogs' contract with the pages that open them, which the
// recording dialogs keep until the dialogs are built: a null record fails
// at once, a loaded record is held until the dialog goes. The built Z610
// dialog is tested on its own (z610_settings_test.cpp).
#include "clientlib/qt/device_record.h"
#include "console/list_view_profiles.h"
#include "console/p610_settings.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

template <typename Dialog>
class SettingsDialogContract : public testing::Test {};

using Dialogs = testing::Types<P610Settings>;
TYPED_TEST_SUITE(SettingsDialogContract, Dialogs);

TYPED_TEST(SettingsDialogContract, HoldsTheLoadedRecordUntilItGoes) {
    ConsoleTestApp();
    QWidget page;
    auto dialog = std::make_unique<TypeParam>(&page);
    EXPECT_EQ(dialog->parent(), &page);
    EXPECT_FALSE(dialog->LoadSettings(nullptr, nullptr));

    ListViewProfiles profiles;
    auto* record = new KeldDev;
    ASSERT_TRUE(dialog->LoadSettings(record, &profiles));
    EXPECT_EQ(dialog->ProfilesPage(), &profiles);
    record->Release();  // the caller's reference; the dialog keeps its own
    EXPECT_EQ(dialog->Device()->GetModelCode(), record->GetModelCode());
    dialog->ApplyProfile(record, {1, 3, 7});
    EXPECT_EQ(dialog->record.calls, (QStringList{"LoadSettings device", "LoadSettings profile", "ApplyProfile 1 3 7"}));
    dialog.reset();  // releases the record: the leak checker sees none left
}

}  // namespace
