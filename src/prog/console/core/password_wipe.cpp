#include "console/core/password_wipe.h"

#include "sys/wiped_buffer.h"

#include <QLineEdit>
#include <QString>

#include <cstddef>

void WipeLineEdit(QLineEdit* edit) {
    if (!edit) return;
    // text() shares the edit's own buffer; zero it in place rather than
    // through data(), which would detach and wipe only a copy. A buffer that
    // someone else still holds (the opener's copy of the entry, a stored
    // setting) is theirs to keep: only the edit and this copy may hold it.
    QString text = edit->text();
    QString::DataPtr& shared = text.data_ptr();
    if (shared->size > 0 && shared->isMutable() && !shared->ref.isStatic() && shared->ref.atomic.loadRelaxed() == 2)
        wipe_bytes(shared->data(), sizeof(char16_t) * static_cast<std::size_t>(shared->size));
    text.clear();
    // setText drops the undo history too, unlike clear(), which would keep
    // the removed characters as an undo step.
    edit->setText(QString());
}

void WipeOwnedText(QString& text) {
    // data() would detach a shared buffer and wipe only a fresh copy.
    if (!text.isEmpty() && text.data_ptr()->ref.atomic.loadRelaxed() == 1)
        wipe_bytes(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}
