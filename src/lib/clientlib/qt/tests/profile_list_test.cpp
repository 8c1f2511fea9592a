// The stored device list: where Store puts a record, which passwords a
// refreshed record keeps, references, and the file round trip.
#include <gtest/gtest.h>

#include "autologon_records.h"
#include "stored_round_trip.h"

namespace {

using autologon_records::device;
using autologon_records::kOlderModel;
using autologon_records::ProfileSpec;

QStringList names_in_order(QProfileList& list) {
    QList<KeldDev*> records;
    list.GetDevices(records);
    QStringList names;
    for (KeldDev* record : records) names << record->GetName();
    release_dev_list(records);
    EXPECT_TRUE(records.isEmpty());
    return names;
}

QString password_of(KeldDev* record, int index) {
    KeldProfile* profile = nullptr;
    return record && record->GetProfile(index, profile) ? profile->password : QString("(none)");
}

TEST(QProfileList, StoringReplacesInPlaceByNameOrNumber) {
    QProfileList list;
    auto a = device(kOlderModel, "1 A", "a");
    auto b = device(kOlderModel, "2 B", "b");
    auto c = device(kOlderModel, "3 C", "c");
    for (KeldDev* record : {a.get(), b.get(), c.get()}) list.Store(record, false);
    list.Store(nullptr, false);

    auto b_by_name = device(kOlderModel, "20 B", "b");
    list.Store(b_by_name.get(), false);
    EXPECT_EQ(names_in_order(list), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.FindByName("b"), b_by_name.get());
    EXPECT_EQ(list.FindById(2), nullptr);

    auto renamed_a = device(kOlderModel, "1 A", "a2");
    list.Store(renamed_a.get(), true);
    EXPECT_EQ(names_in_order(list), (QStringList{"a2", "b", "c"}));
    EXPECT_EQ(list.FindById(1), renamed_a.get());

    auto d = device(kOlderModel, "4 D", "d");
    list.Store(d.get(), true);
    EXPECT_EQ(names_in_order(list), (QStringList{"a2", "b", "c", "d"}));

    list.RemoveByName("c");
    list.RemoveByName("nothing");
    EXPECT_EQ(names_in_order(list), (QStringList{"a2", "b", "d"}));
    EXPECT_EQ(list.FindByName("B"), nullptr) << "names are case-sensitive";
}

TEST(QProfileList, TheListHoldsItsOwnReference) {
    auto* held = device(kOlderModel, "5 E", "e").release();
    QProfileList list;
    list.Store(held, true);
    held->Release();  // the test's reference: the list's keeps the record
    EXPECT_EQ(list.FindById(5)->GetName(), "e");
    // Storing the same record again takes no second reference (a leak
    // sanitizer build sees one), and a replacement lets the old one go.
    list.Store(held, true);
    auto replacement = device(kOlderModel, "5 E", "e-new");
    list.Store(replacement.get(), true);
    EXPECT_EQ(names_in_order(list), QStringList{"e-new"});
}

TEST(QProfileList, RefreshedOlderModelKeepsStoredPasswords) {
    struct Case {
        const char* what;
        std::uint32_t model;
        std::uint32_t build;
        bool keeps;
    };
    const Case cases[] = {
        {"older model", kOlderModel, 41203, true},
        {"P610 before the new style", kKeldModelP610, 10203, true},
        {"new-style P610", kKeldModelP610, 10300, false},
        {"Z610", kKeldModelZ610, 10300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProfileList list;
        auto stored = device(c.model, "77 X", "x", {{"u0", "pw0"}, {"u1", "pw1"}, {"u2", "pw2"}});
        list.Store(stored.get(), true);
        // The device reports its profiles again; profile 1 with a password.
        const auto stored_info = stored->GetInfo();
        device_info::Bytes info(stored_info.begin(), stored_info.end());
        keld_golden::put32(info, 24, c.build);
        auto fresh = device(c.model, "77 X", "x", {{"u0", ""}, {"u1", "new1"}, {"u2", ""}});
        fresh->SetInfo(device_info::span_of(info));
        list.Store(fresh.get(), true);
        KeldDev* now = list.FindById(77);
        ASSERT_EQ(now, fresh.get());
        EXPECT_EQ(password_of(now, 0), c.keeps ? "pw0" : "");
        EXPECT_EQ(password_of(now, 1), "new1");
        EXPECT_EQ(password_of(now, 2), c.keeps ? "pw2" : "");
    }
}

TEST(QProfileList, RecordsWithoutASerialNumberAllAnswerToZero) {
    QProfileList list;
    auto first = device(kOlderModel, "", "first");
    auto second = device(kOlderModel, "", "second");
    list.Store(first.get(), false);
    list.Store(second.get(), false);
    EXPECT_EQ(list.FindById(0), first.get());
    // By number the second replaces the first: both have number 0.
    auto third = device(kOlderModel, "", "third");
    list.Store(third.get(), true);
    EXPECT_EQ(names_in_order(list), (QStringList{"third", "second"}));
}

TEST(QProfileList, FileRoundTripKeepsOrderAndProfiles) {
    QProfileList written;
    auto older = device(kOlderModel, "31 O", "older", {{"ann", "one"}, {"bob", "two"}, {"cy", "three"}});
    auto z610 = device(kKeldModelZ610, "32 Z", "z610", {{"zed", "zz"}});
    written.Store(older.get(), true);
    written.Store(z610.get(), true);
    QProfileList read;
    const std::string text = store_and_read(written, read);
    EXPECT_NE(text.find("<Root>"), std::string::npos);
    EXPECT_EQ(names_in_order(read), (QStringList{"older", "z610"}));
    EXPECT_EQ(password_of(read.FindById(31), 2), "three");
    EXPECT_EQ(password_of(read.FindById(32), 0), "zz");
    EXPECT_FALSE(read.FindById(31)->IsLive()) << "a stored record is not live";
}

}  // namespace
