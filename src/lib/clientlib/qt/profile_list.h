// A locked list of device records stored as a whole ("Profiles.xml",
// "AutoLogons.xml"): root "ProfileList", one "Profile" per record in list
// order. The list holds one reference to each record.
#pragma once

#include "clientlib/qt/xml_storable.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <mutex>

class KeldDev;

class QProfileList : public IXmlStorable {
public:
    QProfileList() = default;
    ~QProfileList();
    QProfileList(const QProfileList&) = delete;
    QProfileList& operator=(const QProfileList&) = delete;

    // The first record of that name (case-sensitive), or null; no reference
    // is added.
    KeldDev* FindByName(const QString& name);
    // The first record of that serial number, or null; no reference is
    // added. Records whose serial text gave no number all have number 0:
    // the first of them is found for 0.
    KeldDev* FindById(std::uint32_t serial_number);
    // Puts `record` in the place of the entry of its serial number (by
    // number) or its name, else at the end; the list takes a reference. A
    // refreshed older-model record (neither a Z610 nor a new-style P610)
    // keeps the stored passwords of profiles the device reported without
    // one. A null record is ignored. By number, records without a serial
    // number are alike: a new one replaces the first of them.
    void Store(KeldDev* record, bool by_number);
    void RemoveByName(const QString& name);
    void Clear();
    // Appends every record in list order, each with a reference the caller
    // releases (release_dev_list).
    void GetDevices(QList<KeldDev*>& devices);

    void Read(IXmlRead& store) override;
    void Write(IXmlWrite& store) const override;

private:
    int IndexOf(KeldDev* record, bool by_number) const;

    std::mutex lock_;
    QList<KeldDev*> records_;
};

// Releases every record of a list of referenced records and empties it.
void release_dev_list(QList<KeldDev*>& list);
