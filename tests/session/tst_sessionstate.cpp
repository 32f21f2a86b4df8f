// The session state machine's table: every move the lifecycle names is allowed, every other one
// refused.

#include "sessionstate.h"

#include <QSet>
#include <QTest>

namespace {

using S = SessionState;

// The lifecycle as the two sides live it, written out here independently of the table.
const QSet<QPair<int, int>> &legalMoves()
{
    static const QSet<QPair<int, int>> moves = [] {
        const QList<QPair<S, S>> named{
            {S::Idle, S::OutgoingPending},              // a request of this side sent
            {S::Idle, S::IncomingCheck},                // a partner's request arrives
            {S::OutgoingPending, S::ControllerLoading}, // accepted
            {S::ControllerLoading, S::ControllerVideo}, // first frame
            {S::ControllerLoading, S::ControllerBroken},
            {S::ControllerLoading, S::EndCountdown},
            {S::ControllerVideo, S::ControllerBroken},  // connection trouble
            {S::ControllerVideo, S::EndCountdown},      // closed by either side
            {S::ControllerBroken, S::OutgoingPending},  // reconnect
            {S::OutgoingPending, S::ControllerBroken},  // that reconnect failed: the page offers the next
            {S::ControllerBroken, S::EndCountdown},     // reconnect given up
            {S::IncomingCheck, S::IncomingDialog},      // the user is asked
            {S::IncomingCheck, S::Controlled},          // the broken-off partner comes back
            {S::IncomingDialog, S::Controlled},         // allowed
            {S::EndCountdown, S::OutgoingPending},      // a new request while the window counts down
            {S::EndCountdown, S::IncomingCheck},
        };
        QSet<QPair<int, int>> set;
        for (const auto &[from, to] : named)
            set.insert({int(from), int(to)});
        for (int s = 0; s < kSessionStateCount; ++s) {
            set.insert({s, s});          // staying is no move
            set.insert({s, int(S::Idle)}); // everything can end
        }
        return set;
    }();
    return moves;
}

} // namespace

class TestSessionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data();
    void table();
};

void TestSessionState::table_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    for (int from = 0; from < kSessionStateCount; ++from) {
        for (int to = 0; to < kSessionStateCount; ++to) {
            QTest::addRow("%s -> %s", sessionStateName(S(from)), sessionStateName(S(to))) << from << to;
        }
    }
}

void TestSessionState::table()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QCOMPARE(isSessionMoveLegal(S(from), S(to)), legalMoves().contains({from, to}));
}

QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_sessionstate.moc"
