/*
 * Undoes a group of changes from a mark set at the start: elements beyond the old count go,
 * changed parameters return. An open transaction rolls back when destroyed.
 */
#include "kelvane/Transaction.h"

#include <utility>

#include "kelvane/Database.h"

namespace kelvane {

StrakeBmTransaction::~StrakeBmTransaction() {
    if (started_) RollBack();
}

bool StrakeBmTransaction::Start() {
    // The database holds one journal, so a second transaction cannot start meanwhile.
    if (started_ || db_.journal_) return false;
    db_.journal_ = StrakeBmDatabase::Journal{db_.content_.elements.size(), db_.content_.nextId, {}};
    started_ = true;
    return true;
}

bool StrakeBmTransaction::Commit() {
    if (!started_) return false;
    db_.journal_.reset();
    started_ = false;
    return true;
}

bool StrakeBmTransaction::RollBack() {
    if (!started_) return false;
    auto& j = *db_.journal_;
    // Names are unindexed while their elements still exist; the resize below destroys them.
    for (size_t i = j.count; i < db_.content_.elements.size(); ++i) db_.UnindexName(db_.content_.elements[i]);
    db_.directory_.Truncate(j.count);
    db_.content_.elements.resize(j.count);
    db_.content_.nextId = j.nextId;
    for (auto& [id, old] : j.changed)
        if (auto* e = db_.Find(id)) e->data.RestoreParameters(std::move(old));
    db_.journal_.reset();
    started_ = false;
    return true;
}

}  // namespace kelvane
