#include "console/sessions/session_item.h"

#include "console/core/natural_less_than.h"
#include "console/sessions/session_details.h"

SessionItem::SessionItem(QTreeWidget* tree, SessionDetails* details) : QTreeWidgetItem(tree), details_(details) {
    details_->AddRef();
    UpdateTexts();
}

SessionItem::~SessionItem() { details_->Release(); }

void SessionItem::UpdateTexts() {
    setText(kSessionColumnName, details_->name);
    setText(kSessionColumnUser, details_->user_name);
    setText(kSessionColumnDevice, details_->device_name);
    setText(kSessionColumnStatus, details_->status_text);
}

bool SessionItem::operator<(const QTreeWidgetItem& other) const {
    const int column = treeWidget() ? treeWidget()->sortColumn() : kSessionColumnName;
    return NaturalLessThan(text(column), other.text(column));
}
