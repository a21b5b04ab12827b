// Core library stand-in: a transaction, the one way a database changes.
#pragma once

namespace kelvane {

class StrakeBmDatabase;

// One change to a database: Start, then Commit or RollBack. A transaction released while
// still open rolls back.
class StrakeBmTransaction {
public:
    explicit StrakeBmTransaction(StrakeBmDatabase& db) : db_(db) {}
    ~StrakeBmTransaction();
    StrakeBmTransaction(const StrakeBmTransaction&) = delete;
    StrakeBmTransaction& operator=(const StrakeBmTransaction&) = delete;

    bool Start();
    bool Commit();
    bool RollBack();

private:
    StrakeBmDatabase& db_;
    bool started_ = false;
};

}  // namespace kelvane
