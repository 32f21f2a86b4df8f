#pragma once
// The controller's bookkeeping of the input it sends: what the partner holds down because of it,
// so the window can let go of all of it when it stops receiving input (focus lost, hidden,
// minimised, full screen changed, View, closed), and whether the partner still answers.
//
// While keys or buttons are held it sends an input check ("msg" 14, with the held keys and
// buttons) every kCheckMs; it also sends one after input when none is unanswered. The partner
// answers each ("msg" 15), ahead of the input waiting there, and lets go of held keys and
// buttons when the checks stop (a stall). A check
// unanswered for kTroubleMs is trouble on the link, which troubleChanged tells; a partner that has
// never answered one does not know them and is never taken as in trouble. GUI thread only.

#include "businessService/sessionservices.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

class RemoteInputLink : public QObject, public InputAnswerService
{
    Q_OBJECT
public:
    using Sender = std::function<void(const QJsonObject&)>;
    // Registers itself for the partner's answers (the last one made gets them).
    explicit RemoteInputLink(Sender send, QObject* parent = nullptr);
    ~RemoteInputLink() override;

    // A mouse ("msg" 4) or keyboard ("msg" 5) message was sent.
    void inputSent(const QJsonObject& message);
    // Sends the release of every key and button sent pressed and not released; nothing when
    // nothing is held.
    void releaseAll();
    // Forgets what is held and every check (the partner lets go by itself: View, a new session).
    void reset();
    bool inTrouble() const { return m_bTrouble; }

    void onInputAnswer(int seq) override;

    static constexpr int kCheckMs = 100;
    static constexpr int kTroubleMs = 1000;

Q_SIGNALS:
    // The partner stopped answering input (true) or answers again (false).
    void troubleChanged(bool trouble);

private:
    void sendCheck();
    void tick();
    void updateTrouble();

    Sender m_send;
    QList<int> m_keys;
    QList<int> m_buttons;
    QJsonArray m_lastPos{0.0, 0.0};
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_iSeq = 0;
    // The checks not answered yet: sequence number and when it was sent.
    std::deque<std::pair<int, qint64>> m_unanswered;
    bool m_bPartnerAnswers = false;
    bool m_bTrouble = false;
};
