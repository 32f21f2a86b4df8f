#include "gui/remoteinputlink.h"

#include <QDebug>
#include <QEvent>

namespace {

// A partner that is gone never answers: the list stays bounded (a minute of checks).
constexpr std::size_t kMaxUnanswered = 600;

} // namespace

RemoteInputLink::RemoteInputLink(Sender send, QObject* parent) : QObject(parent), m_send(std::move(send))
{
    m_clock.start();
    m_timer.setInterval(kCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &RemoteInputLink::tick);
    SessionServices::setInputAnswers(this);
}

RemoteInputLink::~RemoteInputLink()
{
    if (SessionServices::inputAnswers() == this)
        SessionServices::setInputAnswers(nullptr);
}

void RemoteInputLink::inputSent(const QJsonObject& message)
{
    const int msg = message.value("msg").toInt();
    const QJsonObject content = message.value("content").toObject();
    const int event = content.value("event").toInt();
    if (msg == 5) {
        const int key = content.value("key").toInt();
        if (event == QEvent::KeyPress && !m_keys.contains(key))
            m_keys.append(key);
        else if (event == QEvent::KeyRelease)
            m_keys.removeAll(key);
    } else if (msg == 4) {
        if (content.contains("pos"))
            m_lastPos = content.value("pos").toArray();
        const int button = content.value("button").toInt();
        if (event == QEvent::MouseButtonPress && !m_buttons.contains(button))
            m_buttons.append(button);
        else if (event == QEvent::MouseButtonRelease)
            m_buttons.removeAll(button);
    } else {
        return;
    }
    if (m_unanswered.empty())
        sendCheck();
    if (!m_timer.isActive())
        m_timer.start();
}

void RemoteInputLink::releaseAll()
{
    if (m_keys.isEmpty() && m_buttons.isEmpty())
        return;
    qInfo() << "Letting go of" << m_keys.size() << "keys and" << m_buttons.size()
            << "buttons held on the remote computer";
    const QList<int> keys = std::exchange(m_keys, {});
    const QList<int> buttons = std::exchange(m_buttons, {});
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        m_send(QJsonObject{{"msg", 5}, {"content", QJsonObject{{"event", int(QEvent::KeyRelease)}, {"key", *it}}}});
    for (int button : buttons)
        m_send(QJsonObject{{"msg", 4},
                           {"content", QJsonObject{{"event", int(QEvent::MouseButtonRelease)}, {"button", button},
                                                   {"pos", m_lastPos}}}});
    if (m_unanswered.empty())
        sendCheck();
}

void RemoteInputLink::reset()
{
    m_keys.clear();
    m_buttons.clear();
    m_unanswered.clear();
    m_timer.stop();
    updateTrouble();
}

void RemoteInputLink::onInputAnswer(int seq)
{
    m_bPartnerAnswers = true;
    while (!m_unanswered.empty() && m_unanswered.front().first <= seq)
        m_unanswered.pop_front();
    updateTrouble();
}

void RemoteInputLink::sendCheck()
{
    QJsonArray keys;
    for (int key : std::as_const(m_keys))
        keys.append(key);
    QJsonArray buttons;
    for (int button : std::as_const(m_buttons))
        buttons.append(button);
    ++m_iSeq;
    // Naming the buttons tells the partner that checks come while they are held as well.
    m_send(QJsonObject{{"msg", 14}, {"seq", m_iSeq}, {"keys", keys}, {"buttons", buttons}});
    if (m_unanswered.size() >= kMaxUnanswered)
        m_unanswered.pop_back();
    m_unanswered.emplace_back(m_iSeq, m_clock.elapsed());
}

void RemoteInputLink::tick()
{
    const bool held = !m_keys.isEmpty() || !m_buttons.isEmpty();
    if (held)
        sendCheck();
    updateTrouble();
    // A partner that does not answer checks gets them only while keys or buttons are held.
    if (!held && (m_unanswered.empty() || !m_bPartnerAnswers))
        m_timer.stop();
}

void RemoteInputLink::updateTrouble()
{
    const bool trouble = m_bPartnerAnswers && !m_unanswered.empty()
        && m_clock.elapsed() - m_unanswered.front().second >= kTroubleMs;
    if (trouble == m_bTrouble)
        return;
    m_bTrouble = trouble;
    if (trouble)
        qWarning() << "The remote computer has not answered input for" << kTroubleMs << "ms";
    else
        qInfo() << "The remote computer answers input again";
    Q_EMIT troubleChanged(trouble);
}
