#include "clientlib/qt/profile_list.h"

#include "clientlib/qt/device_record.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// Older models do not report their profiles' passwords: a refreshed record
// keeps the passwords stored with the entry it replaces.
void keep_stored_passwords(KeldDev& fresh, KeldDev& stored) {
    const std::uint32_t model = fresh.GetModelCode();
    const bool reports_passwords = model == kKeldModelZ610 || (model == kKeldModelP610 && fresh.IsNewStyleP610());
    if (reports_passwords) return;
    for (int i = 0; i < 3; ++i) {
        KeldProfile* mine = nullptr;
        KeldProfile* old = nullptr;
        if (fresh.GetProfile(i, mine) && stored.GetProfile(i, old) && mine->password.isEmpty())
            mine->password = old->password;
    }
}

}  // namespace

QProfileList::~QProfileList() { Clear(); }

int QProfileList::IndexOf(KeldDev* record, bool by_number) const {
    const std::uint32_t serial = record->GetSerialNumber();
    const QString name = by_number ? QString() : record->GetName();
    for (int i = 0; i < records_.size(); ++i) {
        if (by_number ? records_[i]->GetSerialNumber() == serial : records_[i]->GetName() == name) return i;
    }
    return -1;
}

KeldDev* QProfileList::FindByName(const QString& name) {
    Lock lock(lock_);
    for (KeldDev* record : records_) {
        if (record->GetName() == name) return record;
    }
    return nullptr;
}

KeldDev* QProfileList::FindById(std::uint32_t serial_number) {
    Lock lock(lock_);
    for (KeldDev* record : records_) {
        if (record->GetSerialNumber() == serial_number) return record;
    }
    return nullptr;
}

void QProfileList::Store(KeldDev* record, bool by_number) {
    if (!record) return;
    Lock lock(lock_);
    const int at = IndexOf(record, by_number);
    record->AddRef();
    if (at < 0) {
        records_.append(record);
        return;
    }
    KeldDev* old = records_[at];
    if (old == record) {
        record->Release();
        return;
    }
    keep_stored_passwords(*record, *old);
    records_[at] = record;
    old->Release();
}

void QProfileList::RemoveByName(const QString& name) {
    Lock lock(lock_);
    for (int i = 0; i < records_.size(); ++i) {
        if (records_[i]->GetName() == name) {
            records_.takeAt(i)->Release();
            return;
        }
    }
}

void QProfileList::Clear() {
    Lock lock(lock_);
    release_dev_list(records_);
}

void QProfileList::GetDevices(QList<KeldDev*>& devices) {
    Lock lock(lock_);
    for (KeldDev* record : records_) {
        record->AddRef();
        devices.append(record);
    }
}

void QProfileList::Write(IXmlWrite& store) const {
    for (const KeldDev* record : records_) store.WriteChild("Profile", *record);
}

void QProfileList::Read(IXmlRead& store) {
    for (int i = 0;; ++i) {
        auto* record = new KeldDev();
        if (!store.ReadChildAt("Profile", i, *record)) {
            record->Release();
            return;
        }
        records_.append(record);
    }
}

void release_dev_list(QList<KeldDev*>& list) {
    for (KeldDev* record : list) record->Release();
    list.clear();
}
